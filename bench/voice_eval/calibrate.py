#!/usr/bin/env python3
"""Chooses the certainty a command needs, and reports what a rule does, from the per-utterance
lines of voice_eval_bench (its standard error).

Every utterance for which the grammar offered a command (run, or held back as doubtful) is a
candidate. Each line says what running the candidate would do ("right-before": the utterance comes
out right, "wrong-before": an action nobody said runs) and carries the candidate's features, so any
rule can be judged from the lines alone:
  fit    how much better per frame the command explains its frames than dictation does
  word   the same for the command's worst word
  agree  dictation heard the command's very words
  margin how much better per frame the command scores than the grammar's best reading with
         another command or none (its N-best list; 99: none among the first entries)
A rule held back runs nothing: a lone command is then not right, dictation is.

Usage:
  calibrate.py tune.err [max_wrong_per_utterance]   thresholds for the margin rule, on the tune part
  calibrate.py test.err --report [M W]              per voice, rate and kind: every rule below
  calibrate.py --paths file.err mic.err ...         the committed rule's figures per way in
                                                    (paths/...: file, mic44100, mic48000, remote)
"""
import re
import sys
from collections import OrderedDict

LINE = re.compile(r'^(\S+)\s+(ok|MISS)\s+(cmd |t\+c |dict)\s*\| "(.*)" -> "(.*)" (.*) \| fit (\S+) word (\S+) '
                  r'agree (\d) margin (\S+) grammar "(.*)" dictation "(.*)" unsure "(.*)" '
                  r'errs (\d+)/(\d+) rtf (\S+)(.*)$')


def utterances(path):
    out = []
    for line in open(path, encoding="utf-8", errors="replace"):
        m = LINE.match(line.rstrip("\n"))
        if not m:
            continue
        (voice, ok, kind, said, text, steps, fit, word, agree, margin, grammar, dictation, unsure, errs, ref,
         rtf, flags) = m.groups()
        taken = unsure == "" and any(not s.startswith("TEXT(") for s in re.findall(r"\S+\(.*?\)|\S+", steps))
        out.append(dict(voice=voice, kind=kind.strip(), said=said, ok=ok == "ok", candidate=taken or unsure != "",
                        fit=float(fit), word=float(word), agree=agree == "1", margin=float(margin),
                        errs=int(errs), ref=int(ref), rtf=float(rtf), wrong="WRONG-ACTION" in flags,
                        wrong_if_run="wrong-before" in flags, right_if_run="right-before" in flags))
    return out


# The rules: whether a candidate runs.
def every_candidate(u):
    return True


def fit_rule(u):  # the rule before the posterior: dictation agrees, or the fit is good enough
    return u["agree"] or (u["fit"] >= -2.4 and u["word"] >= -4.2)


def margin_rule(m, w, f=-2.4):  # the rule in the recogniser, with its thresholds
    return lambda u: u["margin"] >= m and (u["agree"] or (u["fit"] >= f and u["word"] >= w))


def outcome(u, rule):
    """(right, wrong action) of an utterance when candidates run by `rule`."""
    if not u["candidate"]:
        return u["ok"], u["wrong"]
    if rule(u):
        return u["right_if_run"], u["wrong_if_run"]
    return u["kind"] == "dict", False


def table(us, rules, key):
    groups = OrderedDict()
    for u in us:
        groups.setdefault(key(u), []).append(u)
    groups["all"] = us
    header = f"{'':18s} {'n':>4s} {'cmds':>4s} {'wer':>6s} {'rtf':>5s}"
    for name in rules:
        header += f" | {name:>12s} cmd-ok wrong"
    print(header)
    for g, members in sorted(groups.items(), key=lambda kv: (kv[0] == "all", kv[0])):
        cmds = [u for u in members if u["kind"] == "cmd"]
        ref = sum(u["ref"] for u in members)
        wer = sum(u["errs"] for u in members) / ref if ref else 0.0
        rtf = sum(u["rtf"] for u in members) / len(members)
        row = f"{g:18s} {len(members):4d} {len(cmds):4d} {wer:6.3f} {rtf:5.2f}"
        for rule in rules.values():
            right = sum(outcome(u, rule)[0] for u in cmds)
            wrong = sum(outcome(u, rule)[1] for u in members)
            row += f" | {'':12s} {right / max(len(cmds), 1):6.2f} {wrong:5d}"
        print(row)


def report(path, m, w):
    us = utterances(path)
    rules = OrderedDict([("every", every_candidate), ("fit", fit_rule), (f"margin{m},w{w}", margin_rule(m, w))])
    print(f"{path}: {len(us)} utterances")
    print("\nper voice")
    table(us, rules, lambda u: u["voice"].split("@")[0])
    print("\nper rate")
    table(us, rules, lambda u: u["voice"].split("@")[1] if "@" in u["voice"] else "-")
    print("\nper kind")
    table(us, rules, lambda u: u["kind"])


def paths_report(files):
    """The code's own outcome per way in (the label before "/"), side by side, per voice and rate."""
    us = [u for f in files for u in utterances(f)]
    ways = list(OrderedDict((u["voice"].split("/")[0], None) for u in us if "/" in u["voice"]))
    for u in us:
        u["way"], _, u["who"] = u["voice"].partition("/")

    def figures(members):
        cmds = [u for u in members if u["kind"] == "cmd"]
        ref = sum(u["ref"] for u in members)
        return (len(members), sum(u["ok"] for u in cmds) / max(len(cmds), 1), sum(u["wrong"] for u in members),
                sum(u["errs"] for u in members) / ref if ref else 0.0)

    for title, key in (("voice", lambda u: u["who"].split("@")[0]),
                       ("rate", lambda u: u["who"].split("@")[1] if "@" in u["who"] else "-")):
        groups = sorted(set(key(u) for u in us)) + ["all"]
        print(f"\nper {title}: n, commands exactly right, wrong actions, dictation WER")
        print(f"{title:18s}" + "".join(f" | {w:>22s}" for w in ways))
        for g in groups:
            row = f"{g:18s}"
            for w in ways:
                members = [u for u in us if u["way"] == w and (g == "all" or key(u) == g)]
                n, ok, wrong, wer = figures(members)
                row += f" | {n:4d} {ok:5.3f} {wrong:3d} {wer:6.3f}"
            print(row)


def main():
    if sys.argv[1] == "--paths":
        paths_report(sys.argv[2:])
        return
    path = sys.argv[1]
    if len(sys.argv) > 2 and sys.argv[2] == "--report":
        m = float(sys.argv[3]) if len(sys.argv) > 3 else 0.35
        w = float(sys.argv[4]) if len(sys.argv) > 4 else -2.9
        report(path, m, w)
        return
    us = utterances(path)
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 1 / 300
    cands = [u for u in us if u["candidate"]]
    print(f"{len(us)} utterances, {len(cands)} candidates, {sum(u['wrong_if_run'] for u in cands)} of them wrong, "
          f"{sum(u['right_if_run'] and u['kind'] != 'dict' for u in cands)} right commands")
    rows = []
    for m in [x / 20 for x in range(0, 41)]:
        for w in [-99.0] + [x / 10 for x in range(-50, -9)]:
            rule = margin_rule(m, w)
            right = sum(outcome(u, rule)[0] for u in us if u["kind"] != "dict")
            wrong = sum(outcome(u, rule)[1] for u in us)
            rows.append((wrong > limit * len(us), -right, wrong, -m, w))
    rows.sort()
    for _, negright, wrong, m, w in rows[:15]:
        print(f"margin >= {-m:4.2f} word >= {w:6.2f}: commands right {-negright:3d}  wrong actions {wrong:2d} "
              f"({wrong / max(len(us), 1):.4f} per utterance; target {limit:.4f})")


if __name__ == "__main__":
    main()
