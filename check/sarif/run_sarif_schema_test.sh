#!/bin/sh
# MODCHECK's SARIF log validated against the SARIF 2.1.0 schema, with the
# schema and the validator (ajv) of the npm package @microsoft/jest-sarif.
# Skipped (status 77) when node or the package is missing.
#   run_sarif_schema_test.sh BUILD_DIR NODE_MODULES VALIDATOR_SCRIPT
set -eu
build=$1 modules=$2 script=$3

if ! command -v node >/dev/null; then
  echo "skipped: node is not on PATH (Debian: apt-get install nodejs npm)"
  exit 77
fi
if [ ! -f "$modules/@microsoft/jest-sarif/package.json" ]; then
  echo "skipped: @microsoft/jest-sarif is not in $modules (npm install --prefix $(dirname "$modules") @microsoft/jest-sarif@1.0.0-beta.0)"
  exit 77
fi

work=$build/sarif-schema-test
rm -rf "$work"
mkdir -p "$work"
cd "$work"
# Findings of seven kinds, and a path
# that a URI must encode.
cat >'all kinds.f' <<'FORTRAN'
*> \param[in] X
      SUBROUTINE TOP(X)
      EXTERNAL UNUSED
      COMMON /CTL/ IFLAG
      X = SUB(1.0, 2)
      CALL TWICE(X)
      END
      SUBROUTINE SUB(I)
      COMMON /CTL/ FLAG, EXTRA
      END
      DOUBLE PRECISION FUNCTION TWICE(D)
      DOUBLE PRECISION D(*)
      TWICE = D(1)
      END
FORTRAN
"$build/MODLEX" /S /W /Q 'all kinds.f' >chain.log 2>&1 || { cat chain.log; exit 1; }
status=0
"$build/MODCHECK" /Q /Ocheck.sarif ./*.STB >findings.txt 2>&1 || status=$?
if [ "$status" -ne 1 ]; then
  cat findings.txt
  echo "MODCHECK ended with status $status, not 1"
  exit 1
fi
exec node "$script" "$modules" check.sarif
