# The commands of the README: `make run`, `make test` and `make install`. All install what is
# missing first; `make uninstall` removes what `make install` put there.
PRESET ?= default
# Jobs at once for the build and the tests: CMake's own CMAKE_BUILD_PARALLEL_LEVEL where it is set,
# else one per processor.
JOBS ?= $(or $(CMAKE_BUILD_PARALLEL_LEVEL),$(shell nproc))
BUILD_DIR := build/$(PRESET)
PACKAGE_DIR := build/package

.PHONY: setup configure build test run install uninstall package bench fuzz format clean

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

# $(call as_owner_of,FOLDER,COMMAND,FILES): runs COMMAND as the user where the user may write into
# FOLDER (or the nearest folder above it that exists; the build folder where FOLDER is empty),
# else through sudo, and then gives FILES, which it writes in the build folder, back to the user.
as_owner_of = target="$(1)"; [ -n "$$target" ] || target=.; \
	while [ ! -e "$$target" ]; do target="$$(dirname "$$target")"; done; \
	if [ "$$(id -u)" -eq 0 ] || [ -w "$$target" ]; then \
	  $(2); \
	else \
	  sudo --preserve-env=DESTDIR $(2) && \
	  for file in $(3); do [ ! -e "$$file" ] || sudo chown "$$(id -u):$$(id -g)" "$$file"; done; \
	fi

# Installs into the build's prefix (DESTDIR honoured), and records what it put there in
# $(BUILD_DIR)/install_record.txt. Only the copy goes through sudo, and only where the user may
# not write into the prefix (or the folder it will be made in), so the build folder stays the
# user's.
install: build
	@$(call as_owner_of,$(DESTDIR)$$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' $(BUILD_DIR)/CMakeCache.txt),cmake --install $(BUILD_DIR),$(BUILD_DIR)/install_manifest.txt $(BUILD_DIR)/install_record.txt)

# Removes what `make install` from this build folder put there, as its record says: the files,
# then the folders it made once they are empty.
uninstall:
	@record=$(BUILD_DIR)/install_record.txt; \
	$(call as_owner_of,$$(sed -n '1s/^root //p' "$$record" 2>/dev/null),cmake -DSAYL_INSTALL_RECORD=$$record -P cmake/SaylUninstall.cmake,)

# The Debian package of the same contents under /usr, written into $(PACKAGE_DIR). It leaves the
# record and the manifest of a `make install` from the same build folder as they are.
package: build
	cpack --config $(BUILD_DIR)/CPackConfig.cmake -B $(PACKAGE_DIR)

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

# The libFuzzer harnesses of fuzz/, built with clang into build/fuzz and run FUZZ_SECONDS each.
fuzz: setup
	bash fuzz/run.sh

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
