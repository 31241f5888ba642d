#!/usr/bin/env python3
"""Lists every test case of a run in which CTest started each suite once
(TOLVAN_TEST_PROCESS=suite, tests/CMakeLists.txt): GoogleTest wrote each
suite's cases to BUILD/test-reports/SUITE.xml; this prints one line per case
and a tally, and fails when a case failed or a suite that ran left no
report. The suites are those CTest lists for the same selection.
  case-report.py BUILD STAGE [CTEST SELECTION...]   (e.g. -LE bench)
"""
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def cases_of(report):
    """(name, outcome, seconds, message) for each case in one report."""
    for case in ElementTree.parse(report).getroot().iter("testcase"):
        name = f"{case.get('classname')}.{case.get('name')}"
        failure = case.find("failure")
        if failure is not None:
            yield name, "FAILED", case.get("time"), failure.get("message", "").splitlines()[:1]
        elif case.get("status") == "notrun" or case.get("result") == "suppressed":
            yield name, "disabled", case.get("time"), []
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            yield name, "skipped", case.get("time"), []
        else:
            yield name, "passed", case.get("time"), []


def suites_run(build, selection):
    """The tests CTest runs in suite mode that write a report of cases."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1", *selection],
                             env=dict(os.environ, TOLVAN_TEST_PROCESS="suite"),
                             check=True, capture_output=True, text=True).stdout
    suites = []
    for test in json.loads(listing)["tests"]:
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT" and any(v.startswith("GTEST_OUTPUT=") for v in prop["value"]):
                suites.append(test["name"])
    return suites


def main():
    build, stage = sys.argv[1], sys.argv[2]
    suites = suites_run(build, sys.argv[3:])
    tally = {"passed": 0, "FAILED": 0, "skipped": 0, "disabled": 0}
    missing = []
    for suite in suites:
        report = os.path.join(build, "test-reports", suite + ".xml")
        if not os.path.exists(report):
            missing.append(suite)
            continue
        for name, outcome, seconds, message in cases_of(report):
            tally[outcome] += 1
            print(f"{stage}: {suite}: {name} ... {outcome} ({seconds} s)")
            for line in message:
                print(f"{stage}:     {line}")
    for suite in missing:
        print(f"{stage}: {suite} wrote no report of its cases")
    print(f"{stage}: cases: {tally['passed']} passed, {tally['FAILED']} failed, "
          f"{tally['skipped']} skipped, {tally['disabled']} disabled, in {len(suites)} suite runs")
    return 1 if tally["FAILED"] or missing else 0


if __name__ == "__main__":
    sys.exit(main())
