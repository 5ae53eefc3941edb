# Thin wrapper over the CMake presets (CMakePresets.json) for the everyday commands. The build
# lives in $(BUILD_DIR), configured with the preset $(PRESET) and any extra $(CMAKE_FLAGS).
PRESET ?= release
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
SAMPLE ?= data/land-110m.b
PICTURE_DIR = $(BUILD_DIR)/pictures

.PHONY: all sample test report-left-out package pictures web serve-web clean

all:
	cmake --preset $(PRESET) -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds lurvo alone, which needs no test library, and converts the sample shoreline file to
# ./output.xml. The tests are not configured here (nor looked for), so nothing is said of them;
# make test configures them.
sample:
	cmake --preset $(PRESET) -B $(BUILD_DIR) -DLURVO_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target lurvo
	./$(BUILD_DIR)/lurvo $(SAMPLE)

# Builds everything and runs every test but the long ones (`ctest -L long` in $(BUILD_DIR)),
# and ends with a line that names any suite this build left out and why.
test: all
	cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure -LE long
	@$(MAKE) --no-print-directory report-left-out

# The suites that the configured $(BUILD_DIR) leaves out (left-out-suites.txt, written when it
# is configured), on one line.
report-left-out:
	@if [ -s $(BUILD_DIR)/left-out-suites.txt ]; then \
	  awk 'BEGIN { printf "make test left out: " } NR > 1 { printf ", " } { printf "%s", $$0 } \
	    END { print "" }' $(BUILD_DIR)/left-out-suites.txt; \
	else \
	  echo "make test left out no suite: every one was built and run"; \
	fi

# The .deb and .tar.gz packages, built as a distribution builds them (the preset package: the
# shared library, which the program links, and the prefix /usr, whose library directory is the
# multiarch one), in a build directory of their own: lurvo, liblurvo2 and liblurvo-dev by
# cpack, and python3-lurvo by python/make_deb.sh where the build has the Python module (it
# needs Debian's python3-dev, python3-pybind11 and python3-numpy), which it says when not.
package: PRESET = package
package: BUILD_DIR = build-package
package: all
	cd $(BUILD_DIR) && cpack -G DEB && cpack -G TGZ
	@if ls $(BUILD_DIR)/python/lurvo/_lurvo*.so >/dev/null 2>&1; then \
	  bash python/make_deb.sh $(BUILD_DIR) $(BUILD_DIR); \
	else \
	  echo "make package made no python3-lurvo: $(BUILD_DIR) has no Python module (it needs" \
	    "python3-dev, python3-pybind11 and python3-numpy for /usr/bin/python3)"; \
	fi

# Draws the pictures in docs/ again from lurvo's output for the committed sample.
pictures: all
	mkdir -p $(PICTURE_DIR)
	cd $(PICTURE_DIR) && "$(abspath $(BUILD_DIR))/lurvo" "$(abspath data/land-110m.b)"
	python3 tools/render_svg.py $(PICTURE_DIR)/output.xml --lon 10 --lat 35 -o docs/land-110m-atlantic.svg
	python3 tools/render_svg.py $(PICTURE_DIR)/output.xml --lon -165 --lat 30 -o docs/land-110m-pacific.svg

# The page: the library compiled to WebAssembly by emscripten (the preset web) and the static
# site around it in build-web/site/, index.html at its root.
WEB_SITE = build-web/site
WEB_PORT ?= 8000
web:
	cmake --preset web $(CMAKE_FLAGS)
	cmake --build --preset web -j $(JOBS)

# Serves the site on the loopback address only: http://127.0.0.1:$(WEB_PORT)/
serve-web: web
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_SITE)

clean:
	rm -rf $(BUILD_DIR)
