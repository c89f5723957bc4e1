#!/usr/bin/env python3
"""Chooses the certainty a command needs from the per-utterance lines of voice_eval_bench.

Run the bench on the tune part (PADLARK_EVAL_PART=tune) and give this its standard error. Every
utterance for which the grammar offered a command (run, or held back as doubtful) is a candidate;
a candidate is wrong when running it would run an action nobody said ("wrong-before" on its line:
the old rule ran every candidate). For each pair of thresholds it counts the right and wrong
candidates the rule "dictation agrees, or fit >= F and the worst word's fit >= W" would run, and
prints the pairs within the allowed wrong actions per utterance, most right ones first.

Usage: calibrate.py tune.err [max_wrong_per_utterance]
       calibrate.py test.err --at F W    (per voice: what that rule runs, right and wrong)
"""
import re
import sys

LINE = re.compile(r'^(\S+)\s+(ok|MISS)\s+(cmd |t\+c |dict)\s*\| "(.*)" -> "(.*)" (.*) \| fit (\S+) word (\S+) '
                  r'agree (\d) grammar "(.*)" dictation "(.*)" unsure "(.*)"(.*)$')


def candidates(path):
    total = 0
    out = []
    for line in open(path, encoding="utf-8", errors="replace"):
        m = LINE.match(line.rstrip("\n"))
        if not m:
            continue
        total += 1
        voice, _, kind, said, text, steps, fit, word, agree, grammar, dictation, unsure, flags = m.groups()
        taken = unsure == "" and any(not s.startswith("TEXT(") for s in re.findall(r"\S+\(.*?\)|\S+", steps))
        if not (taken or unsure):
            continue
        out.append(dict(voice=voice, kind=kind.strip(), said=said, fit=float(fit), word=float(word),
                        agree=agree == "1", wrong="wrong-before" in flags))
    return total, out


def at(path, f, w):
    per = {}
    for line in open(path, encoding="utf-8", errors="replace"):
        m = LINE.match(line.rstrip("\n"))
        if m:
            per.setdefault(m.group(1), [0, 0, 0])[0] += 1
    _, cands = candidates(path)
    for c in cands:
        if c["agree"] or (c["fit"] >= f and c["word"] >= w):
            per[c["voice"]][2 if c["wrong"] else 1] += 1
    for voice, (n, right, wrong) in per.items():
        print(f"{voice:14s} utterances {n:3d}  commands run right {right:3d}  wrong {wrong:2d}")
    n = sum(v[0] for v in per.values())
    wrong = sum(v[2] for v in per.values())
    print(f"{'all':14s} utterances {n:3d}  wrong actions {wrong} ({wrong / max(n, 1):.3f} per utterance)")


def main():
    if len(sys.argv) == 5 and sys.argv[2] == "--at":
        at(sys.argv[1], float(sys.argv[3]), float(sys.argv[4]))
        return
    total, cands = candidates(sys.argv[1])
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 1 / 300
    print(f"{total} utterances, {len(cands)} candidates, "
          f"{sum(c['wrong'] for c in cands)} of them wrong, {sum(c['agree'] for c in cands)} agreed")
    rows = []
    for f in [x / 20 for x in range(-60, 11)]:
        for w in [x / 4 for x in range(-24, 3)]:
            run = [c for c in cands if c["agree"] or (c["fit"] >= f and c["word"] >= w)]
            wrong = sum(c["wrong"] for c in run)
            rows.append((wrong > limit * total, -(len(run) - wrong), wrong, f, w))
    rows.sort()
    for _, negright, wrong, f, w in rows[:15]:
        print(f"fit >= {f:5.2f} word >= {w:5.2f}: right {-negright:3d}  wrong {wrong:2d} "
              f"({wrong / max(total, 1):.4f} per utterance; target {limit:.4f})")


if __name__ == "__main__":
    main()
