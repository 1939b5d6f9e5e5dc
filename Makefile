# The two commands a newcomer needs: `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all deps build build-debug run test bench install package clean

all: build

deps:
	@$(SUDO) bash scripts/install-deps.sh

# The release build is hardened as Debian builds its packages (dpkg-buildflags, with every hardening
# feature); its debugging symbols would be stripped from the package anyway.
HARDENED = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DREELWICK_TESTS=OFF \
		-DCMAKE_CXX_FLAGS="$$($(HARDENED) CPPFLAGS) $$($(HARDENED) CXXFLAGS | sed 's/ *-g\b//; s/ *-O2\b//')" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(HARDENED) LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$$($(HARDENED) LDFLAGS)"
	cmake --build build/release -j $(JOBS)

build-debug: deps
	cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/debug -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No graphical display found (DISPLAY is not set), so the studio window cannot open here."; \
		echo "Start it under a virtual display instead:  xvfb-run -a build/release/host/Reelwick_Studio"; \
		exit 1; \
	fi
	build/release/host/Reelwick_Studio

test: build-debug
	cd build/debug && ctest --output-on-failure -j 2 --timeout 600

bench: build
	bash bench/run.sh build/release

# Installs the studio, the command-line tool, the desktop entry and the ".reelwick" file type.
install: build
	$(SUDO) cmake --install build/release
	-$(SUDO) update-mime-database /usr/local/share/mime 2>/dev/null
	-$(SUDO) update-desktop-database /usr/local/share/applications 2>/dev/null

# The Debian package, reelwick-studio_<version>_<arch>.deb, in build/release/package/.
package: build
	cd build/release && cpack -G DEB -B package
	@ls build/release/package/*.deb

clean:
	rm -rf build
