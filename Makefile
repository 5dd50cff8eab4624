# The commands of the README: `make run`, `make test` and `make install`. All install what is
# missing first.
PRESET ?= default
JOBS ?= $(shell nproc)
BUILD_DIR := build/$(PRESET)

.PHONY: setup configure build test run install package bench fuzz format clean

setup:
	bash tools/setup.sh

# PREFIX=... chooses where `make install` puts Sayl (the build remembers it; /usr/local at first).
configure: setup
	cmake --preset $(PRESET) $(if $(PREFIX),-DCMAKE_INSTALL_PREFIX=$(PREFIX))

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

run: build
	$(BUILD_DIR)/app/sayl

# Installs into the build's prefix (DESTDIR honoured). Only the copy goes through sudo, and only
# where the user may not write into the prefix (or the folder it will be made in), so the build
# folder stays the user's.
install: build
	@target="$(DESTDIR)$$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' $(BUILD_DIR)/CMakeCache.txt)"; \
	while [ ! -e "$$target" ]; do target="$$(dirname "$$target")"; done; \
	if [ "$$(id -u)" -eq 0 ] || [ -w "$$target" ]; then \
	  cmake --install $(BUILD_DIR); \
	else \
	  sudo --preserve-env=DESTDIR cmake --install $(BUILD_DIR) && \
	  sudo chown "$$(id -u):$$(id -g)" $(BUILD_DIR)/install_manifest.txt; \
	fi

# The Debian package of the same contents under /usr, written into the build folder.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

# The libFuzzer harnesses of fuzz/, built with clang into build/fuzz and run FUZZ_SECONDS each.
fuzz: setup
	bash fuzz/run.sh

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
