# The two commands of the README: `make run` and `make test`. Both install what is missing first.
PRESET ?= default
JOBS ?= $(shell nproc)
BUILD_DIR := build/$(PRESET)

.PHONY: setup configure build test run bench fuzz format clean

setup:
	bash tools/setup.sh

configure: setup
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

run: build
	$(BUILD_DIR)/app/sayl

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

# The libFuzzer harnesses of fuzz/, built with clang into build/fuzz and run FUZZ_SECONDS each.
fuzz: setup
	bash fuzz/run.sh

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
