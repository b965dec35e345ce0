#!/usr/bin/env python3
"""Writes a JSON document shaped like a large tool result: an object holding an array of
records with text (escapes, non-ASCII), numbers of every form, flags, nulls and nested lists.
Usage: gen.py SIZE_MB [SEED] > file.json   (deterministic for a given seed)"""
import json
import random
import sys

size = int(float(sys.argv[1]) * 1024 * 1024)
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
words = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu caf\u00e9 "
         "na\u00efve \u65e5\u672c <tag> a&b \"quoted\" path\\to").split()

def text(n):
    s = " ".join(rng.choice(words) for _ in range(n))
    return s + ("\nsecond line\t(tabbed)" if rng.random() < 0.2 else "")

def record(i):
    return {
        "id": i,
        "name": text(2),
        "description": text(rng.randint(3, 25)),
        "score": rng.random() * 100,
        "ratio": rng.choice([0.5, 1e-7, 2.5e21, -0.0, 123456789012345678901]),
        "count": rng.randint(0, 10**12),
        "active": rng.random() < 0.5,
        "parent": None if rng.random() < 0.7 else rng.randint(0, i + 1),
        "tags": [rng.choice(words) for _ in range(rng.randint(0, 6))],
        "meta": {"created": "2024-01-%02dT10:00:00Z" % rng.randint(1, 28), "rev": rng.randint(1, 99),
                 "flags": {"x": rng.random() < 0.5, "y": [1, 2.25, "three"]}},
    }

out = sys.stdout
out.write('{"total":0,"items":[')
written, i = 0, 0
while written < size:
    chunk = json.dumps(record(i), ensure_ascii=rng.random() < 0.3, separators=(",", ":") if i % 2 else (", ", ": "))
    out.write(("," if i else "") + chunk)
    written += len(chunk.encode()) + 1
    i += 1
out.write('],"next":null}\n')
