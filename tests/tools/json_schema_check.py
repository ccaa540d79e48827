#!/usr/bin/python3
"""Every --json document the built kelpra prints validates against its schema in docs/schema.

Runs the tool as a script would, on the built-in lab and on every topology in examples/
(each copied to a scratch folder, so that a state file lands there), over reading and
changing subcommands, usage errors, library errors and streams, and checks that standard
output holds exactly one document (one per line for --follow and --watch), that it validates
against the schema of its subcommand (docs/schema/envelope.json where no subcommand is
named), and that its error carries the exit status the process ended with.

Usage: json_schema_check.py KELPRA SCHEMA_DIR EXAMPLES_DIR
Uses Debian's python3-jsonschema (draft 2020-12).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema

TOOL, SCHEMAS, EXAMPLES = sys.argv[1:4]

# Command lines for every machine: (arguments, whether standard output is a stream of lines).
EVERY_MACHINE = [
    (["status"], False), (["count"], False), (["config"], False), (["config", "--pretty"], False),
    (["show", "0"], False), (["show", "1"], False), (["show", "0:0"], False), (["show", "1:0:4"], False),
    (["show", "0:0:5"], False), (["show", "0/0"], False), (["show", "0/0/0"], False), (["show", "9"], False),
    (["events", "0"], False), (["events", "1"], False), (["events", "1", "--xml"], False),
    (["progress", "0"], False), (["progress", "1"], False), (["progress", "1/0/0"], False),
    (["driver-version", "0"], False), (["driver-version", "1"], False),
    (["supports", "getEvents"], False), (["write-cache", "0:0:0", "show"], False),
    (["write-cache", "1:0:3", "on"], False), (["identify", "0:0:3", "on"], False),
    (["set-initiator-id", "0:0", "6"], False), (["set-transfer-speed", "1:0", "160"], False),
    (["attendance", "0", "attended"], False), (["synchronize", "0/0/0"], False),
    (["reset-config", "0"], False), (["delete-array", "0/0"], False),
    (["--yes", "set-state", "0:0:1", "fail"], False), (["set-state", "0:0:3", "hotspare"], False),
    (["--yes", "initialize", "0/0/0"], False), (["--yes", "delete-logical-drive", "0/0/0"], False),
    (["create", "0", "--level", "1", "--size", "100", "0:0:3", "0:0:4"], False),
    (["--yes", "create", "0", "--level", "1", "--size", "100", "0:0:3", "0:0:4"], False),
    (["--yes", "delete-array", "0/0"], False), (["--yes", "delete-all-arrays", "0"], False),
    (["--yes", "set-defective", "1"], False),
    (["check"], False), (["check", "--smart", "critical", "--exclude", "1:0:6"], False), (["check", "-t", "30"], False),
    (["check", "-t", "0.000001"], False), (["metrics"], False), (["metrics", "--output", "{dir}/kelpra.prom"], False),
    (["metrics", "--output", "{dir}/missing/kelpra.prom"], False),
    (["--debug", "0x400", "count"], False),
    (["status", "--brief"], False), (["show", "1/5/0"], False), (["write-cache", "0:0:4", "off"], False),
    (["--yes", "create", "0", "--level", "1", "--size", "max", "0:0:3", "0:0:4"], False),
    (["--yes", "--expect-members", "0:0:0,0:0:2", "delete-array", "0/0"], False),
    (["--yes", "--expect-members", "0:0:0,0:0:1", "delete-array", "0/0"], False),
]

# Streams, one document per line, where they end by themselves: (machine, arguments).
STREAMS = [
    (None, ["events", "1", "--follow", "--from-start", "--count", "1"]),
    (None, ["progress", "0", "--watch"]),
    ("short-resync.json", ["progress", "0", "--watch", "--interval", "0.2"]),
    ("quirks-and-faults.json", ["events", "1", "--follow", "--from-start", "--count", "1"]),
]

# Command lines that cannot be taken: the same document, with the error.
USAGE_ERRORS = [
    ["stauts"], [], ["--machine", ""], ["--machine", "{dir}/none.json", "status"], ["--machine", "{dir}", "count"],
    ["--machine", "{dir}/broken.json", "count"], ["--machine", "{dir}/none.json", "check"],
    ["show"], ["show", "0:x"], ["status", "--bogus"], ["events", "1", "--count", "2"],
    ["events", "1", "--follow", "--count", "-1"], ["progress", "0", "--interval", "1"],
    ["check", "--smart", "fatal"], ["check", "extra"], ["check", "--exclude", "x"], ["check", "--timeout", "0"],
    ["metrics", "--output", ""], ["supports", "getEvnts"], ["set-state", "0:0:1", "sideways"],
    ["create", "0", "--level", "1", "--size", "10", "0:0:3", "0:0:3"], ["lab", "show"], ["--debug", "zz", "count"],
    ["create", "0", "--level", "1", "--size", "3TB", "0:0:3", "0:0:4"], ["--expect-members", "0:0", "count"],
]

failures = []
checked = 0


def schema_store():
    store = {}
    for name in os.listdir(SCHEMAS):
        if name.endswith(".json"):
            path = os.path.join(SCHEMAS, name)
            with open(path, encoding="utf-8") as f:
                store["file://" + path] = json.load(f)
    for uri, schema in store.items():
        jsonschema.Draft202012Validator.check_schema(schema)
    return store


STORE = schema_store()


def validator(command):
    path = os.path.join(SCHEMAS, (command if command else "envelope") + ".json")
    uri = "file://" + path
    if uri not in STORE:
        return None
    resolver = jsonschema.RefResolver(base_uri=uri, referrer=STORE[uri], store=STORE)
    return jsonschema.Draft202012Validator(STORE[uri], resolver=resolver)


def check_document(where, document, status, stream):
    global checked
    checked += 1
    command = document.get("command") if isinstance(document, dict) else None
    v = validator(command)
    if v is None:
        failures.append(f"{where}: no schema for command {command!r}")
        return
    errors = sorted(v.iter_errors(document), key=lambda e: list(e.absolute_path))
    for e in errors[:3]:
        failures.append(f"{where}: {'/'.join(map(str, e.absolute_path))}: {e.message[:300]}")
    error = document.get("error") if isinstance(document, dict) else None
    if error is not None and not stream and error.get("exit") != status:
        failures.append(f"{where}: error.exit {error.get('exit')} but the tool exited {status}")
    if error is None and status not in (0, 1, 2) and command != "check":
        failures.append(f"{where}: exit {status} without an error")


def run(where, machine, args, stream, directory):
    line = ["--json"] + [a.replace("{dir}", directory) for a in args]
    if machine:
        line = ["--machine", machine] + line
    env = {k: v for k, v in os.environ.items() if k != "KELPRA_MACHINE"}
    done = subprocess.run([TOOL] + line, stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=120)
    out = done.stdout.decode("utf-8")
    where = f"{where}: kelpra {' '.join(line)}"
    if stream:
        lines = out.splitlines()
        if not lines:
            failures.append(f"{where}: no line on standard output")
        for number, text in enumerate(lines, 1):
            try:
                check_document(f"{where} (line {number})", json.loads(text), done.returncode, True)
            except json.JSONDecodeError as e:
                failures.append(f"{where} (line {number}): not JSON: {e}: {text[:200]}")
        return
    try:
        document = json.loads(out)  # exactly one document: trailing text fails the parse
    except json.JSONDecodeError as e:
        failures.append(f"{where}: standard output is not one JSON document: {e}: {out[:300]!r}")
        return
    check_document(where, document, done.returncode, False)


def machines(directory):
    yield "lab", None
    for name in sorted(os.listdir(EXAMPLES)):
        if name.endswith(".json") and ".state." not in name:
            target = os.path.join(directory, name)
            shutil.copyfile(os.path.join(EXAMPLES, name), target)
            yield name, target
    # The default lab with controller 0's driver failing every MPI request for good: what was
    # read is shown, and controller 0 named as not read.
    with open(os.path.join(EXAMPLES, "default-lab.json"), encoding="utf-8") as f:
        unread = json.load(f)
    unread["faults"] = [{"kind": "driverError", "controlCode": "0x806D7069", "every": True, "port": 1}]
    target = os.path.join(directory, "controller-0-unread.json")
    with open(target, "w", encoding="utf-8") as f:
        json.dump(unread, f)
    yield "controller-0-unread.json", target


with tempfile.TemporaryDirectory(prefix="kelpra-schema-") as scratch:
    with open(os.path.join(scratch, "broken.json"), "w", encoding="utf-8") as f:
        f.write('{"ports": [\n  {,}\n]}\n')
    for name, machine in list(machines(scratch)):
        for args, stream in EVERY_MACHINE:
            # A machine that keeps its state is made afresh for each command line.
            fresh = machine
            if machine:
                own = tempfile.mkdtemp(dir=scratch)
                fresh = os.path.join(own, os.path.basename(machine))
                shutil.copyfile(machine, fresh)
            run(name, fresh, args, stream, scratch)
    for example, args in STREAMS:
        machine = None
        if example:
            machine = os.path.join(tempfile.mkdtemp(dir=scratch), example)
            shutil.copyfile(os.path.join(EXAMPLES, example), machine)
        run(example or "lab", machine, args, True, scratch)
    for args in USAGE_ERRORS:
        run("usage", None, args, False, scratch)

for failure in failures:
    print(failure)
print(f"{checked} documents checked, {len(failures)} failures")
sys.exit(1 if failures or checked == 0 else 0)
