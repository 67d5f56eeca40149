#!/bin/sh
# Builds the example's site and the fixture's (a documented routine, a
# split block) with the chain and MODHTML, then opens them in headless
# Chromium. Skipped (status 77) when chromium, node or the npm package
# playwright-core is missing.
#   run_browser_test.sh BUILD_DIR EXAMPLES_DIR NODE_MODULES TEST_SCRIPT FIXTURE_DIR
set -eu
build=$1 examples=$2 modules=$3 script=$4 fixture=$5

chromium_path=${MODLEX_CHROMIUM:-$(command -v chromium || true)}
if [ -z "$chromium_path" ]; then
  echo "skipped: chromium is not on PATH (Debian: apt-get install chromium)"
  exit 77
fi
if ! command -v node >/dev/null; then
  echo "skipped: node is not on PATH (Debian: apt-get install nodejs npm)"
  exit 77
fi
if [ ! -f "$modules/playwright-core/package.json" ]; then
  echo "skipped: playwright-core is not in $modules (npm install --prefix $(dirname "$modules") playwright-core)"
  exit 77
fi

work=$build/browser-test
rm -rf "$work"
mkdir -p "$work/run" "$work/fixture" "$work/screenshots"
cp "$examples"/*.FOR "$examples"/*.INC "$work/run/"
cp "$fixture"/*.FOR "$work/fixture/"
cd "$work/run"
"$build/MODLEX" /W HEAT.FOR SOLVER.FOR UTIL.FOR >chain.log 2>&1 || { cat chain.log; exit 1; }
"$build/MODHTML" /Q ./*.STB
cd "$work/fixture"
"$build/MODLEX" /S /W DSOLVE.FOR DDRIVE.FOR >chain.log 2>&1 || { cat chain.log; exit 1; }
"$build/MODHTML" /Q ./*.STB
exec node "$script" "$modules" "$chromium_path" "$work/run/html" "$work/fixture/html" "$work/screenshots"
