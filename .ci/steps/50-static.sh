#!/usr/bin/env bash
# Static analysis: formatting (clang-format), clang-tidy with the project's .clang-tidy, and
# cppcheck, over every C++ file of src/, tools/, tests/, fuzz/ and bench/; black (pyproject.toml)
# and pyflakes over every Python file. Any finding fails the step.
source "$(dirname "$0")/../lib.sh"

# The Python module is analysed too: its headers and pybind11's.
ci_install clang-format clang-tidy cppcheck libgtest-dev libbenchmark-dev black pyflakes3 \
  python3-dev python3-pybind11 python3-numpy

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files '*.cpp' '*.h')
    mapfile -t python < <(git ls-files '*.py' conformance/run)
else
    mapfile -t sources < <(find src tools tests fuzz bench -name '*.cpp' -o -name '*.h' 2>/dev/null)
    mapfile -t python < <(find src tools tests fuzz bench support conformance -name '*.py' 2>/dev/null)
    python+=(conformance/run)
fi

echo "-- black and pyflakes: ${#python[@]} files"
black --check --diff --quiet "${python[@]}"
pyflakes3 "${python[@]}"
echo "no findings"

echo "-- clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

# A configured tree is all the two analysers need: the compile commands of every target built
# on this platform, the benchmarks and the Python module included (the Windows files are
# formatted, but not compiled here).
cmake -S . -B build-static -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DLURVO_BUILD_BENCHMARKS=ON -DLURVO_BUILD_PYTHON=ON >/dev/null

echo "-- clang-tidy"
run-clang-tidy -p build-static -quiet -j "$(nproc)" >build-static/clang-tidy.log 2>&1 || {
    grep -E 'warning:|error:' -A3 build-static/clang-tidy.log || cat build-static/clang-tidy.log
    exit 1
}
echo "no findings"

# Off: missingIncludeSystem (system headers are not given to cppcheck, on purpose: it checks
# our code, not the library's); useStlAlgorithm (a suggestion of taste, that a plain loop be an
# algorithm call, not a defect).
echo "-- cppcheck"
cppcheck --project=build-static/compile_commands.json --std=c++20 \
    --enable=warning,style,performance,portability --library=googletest --library=posix \
    --inline-suppr --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
    --error-exitcode=1 -q -j "$(nproc)"
echo "no findings"
