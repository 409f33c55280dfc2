# Convenience targets over CMake.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: build run test test-sanitize bench figures clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The default sweep of the built-in experiment, written under ./result.
run: build
	./$(BUILD)/quorlen

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORLEN_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUORLEN_BENCH=ON -DQUORLEN_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target quorlen_bench
	./$(BUILD)-bench/quorlen_bench

# Redraws the figures of a payload directory from its summary.csv, e.g.
#   make figures DIR=result/10node_design/1500
figures:
	@test -n "$(DIR)" || { echo "usage: make figures DIR=RESULT_PAYLOAD_DIR" >&2; exit 2; }
	plot/draw_figures.sh "$(DIR)"

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-bench
