# Convenience targets over CMake.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps-run deps-test build run test test-sanitize bench bench-parallel figures clean

# Debian packages that are missing are installed first (see setup/packages.sh).
deps-run:
	bash setup/packages.sh run

deps-test:
	bash setup/packages.sh test

# The tests are built when GoogleTest is installed; the program needs none.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The default sweep of the built-in experiment, written under ./result.
run: deps-run build
	./$(BUILD)/quorlen

test: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORLEN_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps-test
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORLEN_SANITIZE=ON -DQUORLEN_TESTS=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUORLEN_BENCH=ON -DQUORLEN_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target quorlen_bench
	./$(BUILD)-bench/quorlen_bench

# Wall time and memory of the default sweep with --jobs 1 and --jobs 0.
bench-parallel: build
	bash bench/parallel_sweep.sh ./$(BUILD)/quorlen

# Redraws the figures of a payload directory from its summary.csv, e.g.
#   make figures DIR=result/10node_design/1500
# DIR reaches the script as one argument, unexpanded and single-quoted, so
# that no character in it is run by make or the shell. It is not exported:
# make would expand it to put it into the environment.
unexport DIR
figures:
ifeq ($(value DIR),)
	@echo "usage: make figures DIR=RESULT_PAYLOAD_DIR" >&2; exit 2
else
	plot/draw_figures.sh '$(subst ','\'',$(value DIR))'
endif

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-bench
