# Reads the runs recorded by rounds.sh and, for one size, either checks the spread of the
# paired ratios (mode=spread: exit status 0 when every interquartile range is at most
# max_iqr) or prints the report (mode=report).
#
#   -v size=BYTES -v pairs="A/B<=1.00 ..." -v subjects="A B ..." -v labels="A=text|B=text"

function field(key,    i, kv) {
    for (i = 1; i <= NF; i++) {
        split($i, kv, "=")
        if (kv[1] == key) return substr($i, length(key) + 2)
    }
    return ""
}

function sort_numbers(a, n,    i, j, t) {
    for (i = 2; i <= n; i++) {
        t = a[i]
        for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]
        a[j + 1] = t
    }
}

# Linear interpolation between the closest ranks of the n sorted values in a.
function quantile(a, n, p,    h, k) {
    if (n == 1) return a[1]
    h = (n - 1) * p + 1
    k = int(h)
    return k >= n ? a[n] : a[k] + (h - k) * (a[k + 1] - a[k])
}

# The median over the runs of subject s of counter key.
function median_of(s, key,    r, n, v) {
    n = 0
    for (r = 1; r <= rounds; r++)
        if ((s, r) in value && (s, r, key) in value) v[++n] = value[s, r, key]
    if (n == 0) return 0
    sort_numbers(v, n)
    return quantile(v, n, 0.5)
}

# Fills ratio[1..n] (sorted) with wall(A) / wall(B) of every round that ran both, where
# pair is "A/B" or "A/B<=target"; answers n.
function pair_ratios(pair, ratio,    ab, r, n) {
    split(pair, ab, "<=")
    split(ab[1], ab, "/")
    n = 0
    for (r = 1; r <= rounds; r++)
        if ((ab[1], r) in value && (ab[2], r) in value && value[ab[2], r, "wall"] > 0)
            ratio[++n] = value[ab[1], r, "wall"] / value[ab[2], r, "wall"]
    sort_numbers(ratio, n)
    return n
}

function label(s) { return s in text ? text[s] : s }

function print_pair(pair,    parts, names, n, ratio, faster, r, med, target, verdict) {
    split(pair, parts, "<=")
    split(parts[1], names, "/")
    n = pair_ratios(pair, ratio)
    if (n == 0) return
    faster = 0
    for (r = 1; r <= rounds; r++)
        if ((names[1], r) in value && (names[2], r) in value &&
            value[names[1], r, "wall"] < value[names[2], r, "wall"]) faster++
    med = quantile(ratio, n, 0.5)
    printf "  %s / %s\n", label(names[1]), label(names[2])
    printf "      median %.3f   IQR %.3f (%.3f .. %.3f)   min %.3f   max %.3f   faster in %d of %d rounds",
        med, quantile(ratio, n, 0.75) - quantile(ratio, n, 0.25), quantile(ratio, n, 0.25),
        quantile(ratio, n, 0.75), ratio[1], ratio[n], faster, n
    if (parts[2] != "") {
        verdict = med <= parts[2] + 0 ? "met" : "NOT met"
        printf "   target <= %s: %s", parts[2], verdict
    }
    printf "\n      own I/O  read %s x, written %s x   CPU %s x   (ratios of the medians)\n",
        times(names[1], names[2], "read_bytes"), times(names[1], names[2], "write_bytes"),
        times(names[1], names[2], "cpu")
}

function times(a, b, key,    denominator) {
    denominator = median_of(b, key)
    return denominator > 0 ? sprintf("%.4f", median_of(a, key) / denominator) : "-"
}

function print_subject(s,    r, runs, settles, nsteps, k, steps, step_median, parts, v, cpu, line) {
    runs = ""; settles = ""; nsteps = 0
    for (r = 1; r <= rounds; r++) {
        if (!((s, r) in value)) continue
        runs = runs sprintf(" %.2f", value[s, r, "wall"])
        settles = settles " " value[s, r, "settle"]
        k = split(value[s, r, "steps"], parts, "+")
        if (k > nsteps) nsteps = k
        for (v = 1; v <= k; v++) value[s, r, "step" v] = parts[v]
    }
    if (runs == "") return
    printf "  %s\n", label(s)
    printf "      seconds  median %.2f   runs%s\n", median_of(s, "wall"), runs
    if (nsteps > 1) {
        line = ""
        for (k = 1; k <= nsteps; k++) line = line (k > 1 ? " + " : "") sprintf("%.2f", median_of(s, "step" k))
        printf "      steps    median %s s\n", line
    }
    printf "      own I/O  read %.0f B   written %.0f B   cancelled %.0f B   (read_bytes, write_bytes, median)\n",
        median_of(s, "read_bytes"), median_of(s, "write_bytes"), median_of(s, "cancelled_write_bytes")
    cpu = median_of(s, "cpu")
    printf "      CPU      user %.2f s, system %.2f s, user + system %.2f s (medians of each), %.3f s per GiB   read calls %.0f   write calls %.0f   peak RSS %.1f MiB\n",
        median_of(s, "user"), median_of(s, "sys"), cpu, cpu * 1073741824 / size,
        median_of(s, "syscr"), median_of(s, "syscw"), max_hwm[s] / 1024
    printf "      device   read %.2f GB   written %.2f GB   discarded %.2f GB during the run, all processes (median)\n",
        median_of(s, "dev_read") / 1e9, median_of(s, "dev_written") / 1e9, median_of(s, "dev_discarded") / 1e9
    printf "      waited before the run (s; + = gave up waiting for a quiet disk):%s\n", settles
}

BEGIN {
    n = split(labels, list, "|")
    for (i = 1; i <= n; i++) {
        eq = index(list[i], "=")
        text[substr(list[i], 1, eq - 1)] = substr(list[i], eq + 1)
    }
}

field("size") == size {
    s = field("subject"); r = field("round") + 0
    if (r > rounds) rounds = r
    value[s, r] = 1
    # Figures as numbers: substr() gives strings, which would sort and compare as text
    # ("10.2" < "9.8").
    for (i = 1; i <= NF; i++) {
        eq = index($i, "=")
        v = substr($i, eq + 1)
        value[s, r, substr($i, 1, eq - 1)] = v ~ /^[0-9]+(\.[0-9]*)?$/ ? v + 0 : v
    }
    value[s, r, "cpu"] = value[s, r, "user"] + value[s, r, "sys"]
    if (value[s, r, "hwm_kib"] + 0 > max_hwm[s]) max_hwm[s] = value[s, r, "hwm_kib"] + 0
}

END {
    n = split(pairs, list, " ")
    if (mode == "spread") {
        for (i = 1; i <= n; i++) {
            k = pair_ratios(list[i], ratio)
            if (k == 0 || quantile(ratio, k, 0.75) - quantile(ratio, k, 0.25) > max_iqr) exit 1
        }
        exit 0
    }
    print "paired ratios of wall time (each round's own runs; below 1 means the first is faster)"
    for (i = 1; i <= n; i++) print_pair(list[i])
    print "every run"
    m = split(subjects, names, " ")
    for (i = 1; i <= m; i++) print_subject(names[i])
}
