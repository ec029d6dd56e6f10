#!/usr/bin/env bash
# Every test of a build folder has a TIMEOUT of its own, so that a hang
# costs seconds, whoever runs ctest and however.
#
# Usage: bounded_test.sh BUILD_DIR
set -euo pipefail

ctest --test-dir "$1" --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
unbounded = [t["name"] for t in tests
             if not any(p["name"] == "TIMEOUT" and float(p["value"]) > 0 for p in t.get("properties", []))]
for name in unbounded:
    print("FAIL: no TIMEOUT:", name)
print(len(tests) - len(unbounded), "of", len(tests), "tests have a TIMEOUT")
sys.exit(1 if unbounded or not tests else 0)
'
