# Turns one benchmark run into the ratio table of docs/bench-results.md.
# Reads the in-process benchmark's CSV (repetition aggregates), then the
# whole-process runs ("JOB SIZE WHO SECONDS MAX_RSS_KIB USER SYSTEM" a
# line); times are processor time (the benchmark's cpu_time; a process's
# user + system), which a busy machine's other work does not add to; writes
# Markdown on standard output and the plot's data to plot_data-load and
# plot_data-save (megapixels, then milliseconds: JpegLoad or JpegSave, the
# bare loop, the tolvan process, the tool's process).
# Variables: sizes (comma-separated), modes (the load modes, space-separated),
# runs, machine, load (the machine's load average), commit, when, plot_data,
# pictures (what the pictures are and how they were made).

BEGIN {
    FS = ","
    nmodes = split(modes, mode_of, " ")
    for (m = 1; m <= nmodes; m++) {
        jobs[m] = "load-" mode_of[m]
    }
    jobs[nmodes + 1] = "save-24-bit"
    jobs[nmodes + 2] = "save-8-bit"
    njobs = nmodes + 2
    nsizes = split(sizes, size_of, ",")
    # Targets hold at 12 and 48 megapixels for full-size and enlarged
    # loads and for 24-bit saves; the other jobs are shown without one.
    targeted["load-1:1"] = 1; targeted["load-2:1"] = 1; targeted["save-24-bit"] = 1
    at_size["12MP"] = 1; at_size["48MP"] = 1
    in_time_target["load"] = 1.02; in_time_target["save"] = 1.03
    process_time_target["load"] = 0.90; process_time_target["save"] = 0.85
    turbo_target["load"] = 0.90; turbo_target["save"] = 0.95
    memory_target = 1.05
    # Against the stock floor (the bare loop over the stock -O2 library).
    floor_target["load-1:1"] = 0.50; floor_target["load-2:1"] = 0.55; floor_target["load-1:2"] = 0.58
    floor_target["save-24-bit"] = 0.24
}

# --- the benchmark's CSV (after the library's lines on the machine) ---------
FNR == NR && /^name,/ {
    for (i = 1; i <= NF; ++i) {
        name = $i
        gsub(/"/, "", name)
        column[name] = i
    }
    column[1] = 1
    next
}
FNR == NR && !(1 in column) {
    next
}
FNR == NR {
    name = $1
    gsub(/"/, "", name)
    n = split(name, part, "/")
    key = part[1] SUBSEP part[2] SUBSEP part[3]
    what = part[n]
    sub(/^real_time_?/, "", what)
    if (what == "") {
        what = "median"  # a single repetition: its own figures
        in_mean[key] = $column["cpu_time"]
    }
    if ($column["error_occurred"] == "true") {
        failed[key] = 1
    }
    if (what == "median") {
        in_time[key] = $column["cpu_time"]
        in_peak[key] = $column["peak"]
        in_block[key] = $column["block"]
        megapixels[part[1] SUBSEP part[2]] = $column["MP"]
    } else if (what == "mean") {
        in_mean[key] = $column["cpu_time"]
    } else if (what == "stddev") {
        in_stddev[key] = $column["cpu_time"]
    }
    next
}

# --- whole-process runs ----------------------------------------------------
{
    split($0, f, " ")
    key = f[1] SUBSEP f[2] SUBSEP f[3]
    count[key]++
    seconds[key, count[key]] = f[6] + f[7]
    rss[key, count[key]] = f[5]
}

function median(values, key, n,    i, j, v, sorted) {
    for (i = 1; i <= n; ++i) {
        v = values[key, i]
        for (j = i - 1; j >= 1 && sorted[j] > v; --j) {
            sorted[j + 1] = sorted[j]
        }
        sorted[j + 1] = v
    }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
}

function spread(values, key, n,    i, sum, mean, squares) {
    if (n < 2) {
        return 0
    }
    for (i = 1; i <= n; ++i) {
        sum += values[key, i]
    }
    mean = sum / n
    for (i = 1; i <= n; ++i) {
        squares += (values[key, i] - mean) ^ 2
    }
    return mean > 0 ? 100 * sqrt(squares / (n - 1)) / mean : 0
}

function figure(v) {
    if (v >= 100) return sprintf("%.0f", v)
    if (v >= 10) return sprintf("%.1f", v)
    if (v >= 1) return sprintf("%.2f", v)
    return sprintf("%.3f", v)
}

# A ratio cell: the ratio, the two medians, and the target's verdict.
function cell(a, b, unit, target,    ratio, text) {
    if (a == "" || b == "" || b == 0) {
        return "-"
    }
    ratio = sprintf("%.3f", a / b) + 0  # judged as shown
    text = sprintf("**%.3f** (%s / %s %s)", ratio, figure(a), figure(b), unit)
    if (target != "") {
        checked++
        if (ratio <= target) {
            text = text " ✓"
        } else {
            text = text sprintf(" ✗ (target %.2f)", target)
            missed++
            misses = misses sprintf("\n- %s: %.3f, target %.2f", current, ratio, target)
        }
    }
    return text
}

function note_spread(v) {
    if (v > row_spread) row_spread = v
    spreads[++nspreads] = v
}

END {
    print "# TOLVAN benchmark results"
    print ""
    print "Machine: " machine "; load average " load "."
    print "Run: " when ", commit " commit ", " runs " runs of each whole process and " runs \
          " repetitions of each in-process benchmark; figures are medians of processor time (in process the calling thread's, whole processes user + system), which other work on a busy machine does not add to (a whole process's wait for its disk, such as `tolvan load`'s sync of its output, is not in it)."
    print "Pictures: " pictures
    print ""
    print "| job | picture | in process: time, TOLVAN / stock floor | in process: memory, TOLVAN / stock floor | in process: time, TOLVAN / bare loop | in process: memory, TOLVAN / bare loop | whole process: time, tolvan / tool | whole process: peak RSS, tolvan / tool | spread |"
    print "|---|---|---|---|---|---|---|---|---|"
    for (j = 1; j <= njobs; ++j) {
        job = jobs[j]
        kind = substr(job, 1, 4)
        for (s = 1; s <= nsizes; ++s) {
            size = size_of[s]
            t = job SUBSEP size SUBSEP "tolvan"
            b = job SUBSEP size SUBSEP "bare"
            o = job SUBSEP size SUBSEP "tool"
            fl = job SUBSEP size SUBSEP "stock"
            target_here = (job in targeted) && (size in at_size)
            row_spread = 0
            current = job " " size " in process, time against the stock floor"
            c5 = cell(in_time[t], in_time[fl], "ms", (job in floor_target) && (size in at_size) ? floor_target[job] : "")
            current = job " " size " in process, memory against the stock floor"
            c6 = cell((in_peak[t] + (kind == "save" ? in_block[t] : 0)) / 1048576,
                      (in_peak[fl] + (kind == "save" ? in_block[fl] : 0)) / 1048576, "MiB",
                      (job in floor_target) && (size in at_size) ? memory_target : "")
            current = job " " size " in process, time"
            c1 = cell(in_time[t], in_time[b], "ms", target_here ? in_time_target[kind] : "")
            # A call's memory: the picture plus what was allocated for it.
            # A load allocates its picture; a save is given it.
            current = job " " size " in process, memory"
            extra_t = kind == "save" ? in_block[t] : 0
            extra_b = kind == "save" ? in_block[b] : 0
            c2 = cell((in_peak[t] + extra_t) / 1048576, (in_peak[b] + extra_b) / 1048576, "MiB",
                      target_here ? memory_target : "")
            if (kind == "save" && in_peak[b] > 0) {
                working[job] = sprintf("%.3f (%s / %s KiB at %s)", in_peak[t] / in_peak[b],
                                       figure(in_peak[t] / 1024), figure(in_peak[b] / 1024), size)
            }
            if (count[t] > 0 && count[o] > 0) {
                current = job " " size " whole process, time"
                c3 = cell(1000 * median(seconds, t, count[t]), 1000 * median(seconds, o, count[o]), "ms",
                          target_here ? process_time_target[kind] : "")
                current = job " " size " whole process, peak RSS"
                c4 = cell(median(rss, t, count[t]) / 1024, median(rss, o, count[o]) / 1024, "MiB",
                          target_here ? memory_target : "")
                note_spread(spread(seconds, t, count[t]))
                note_spread(spread(seconds, o, count[o]))
            } else {
                c3 = c4 = "-"
            }
            for (w = 1; w <= 3; ++w) {
                k = w == 1 ? t : (w == 2 ? b : fl)
                if (in_mean[k] > 0) note_spread(100 * in_stddev[k] / in_mean[k])
                if (k in failed) c1 = c1 " (failed)"
            }
            printf "| %s | %s | %s | %s | %s | %s | %s | %s | %.1f%% |\n", job, size, c5, c6, c1, c2, c3, c4, row_spread
            u = job SUBSEP size SUBSEP "turbo"
            if (count[u] > 0 && count[t] > 0 && count[o] > 0) {
                current = job " " size " whole process, time against libjpeg-turbo"
                turbo_rows = turbo_rows sprintf("| %s | %s | %s | %s |\n", job, size,
                    cell(1000 * median(seconds, t, count[t]), 1000 * median(seconds, u, count[u]), "ms",
                         (size in at_size) && (job == "save-24-bit" || job ~ /^load-(1:1|1:2|2:1)$/) ? turbo_target[kind] : ""),
                    cell(1000 * median(seconds, o, count[o]), 1000 * median(seconds, u, count[u]), "ms", ""))
            }
            if (job == "load-1:1" || job == "save-24-bit") {
                plot[kind, s] = sprintf("%s %s %s %s %s", megapixels[job SUBSEP size],
                                        in_time[t], in_time[b],
                                        count[t] ? 1000 * median(seconds, t, count[t]) : "NaN",
                                        count[o] ? 1000 * median(seconds, o, count[o]) : "NaN")
            }
        }
    }
    # The run's spread: coefficients of variation over the runs.
    for (i = 1; i <= nspreads; ++i) {
        v = spreads[i]
        for (k = i - 1; k >= 1 && ordered[k] > v; --k) ordered[k + 1] = ordered[k]
        ordered[k + 1] = v
    }
    print ""
    if (nspreads > 0) {
        printf "Spread (coefficient of variation of one timing over its runs): median %.1f%%, largest %.1f%%; the column gives the largest of a row's four timings.\n", \
            ordered[int((nspreads + 1) / 2)], ordered[nspreads]
    }
    print ""
    if (checked == 0) {
        print "Targets apply at 12 and 48 megapixels, which this run did not measure."
    } else if (missed > 0) {
        printf "Targets (12 and 48 megapixels; loads at 1:1, 1:2 and 2:1, 24-bit saves): %d of %d met. Missed:%s\n", \
            checked - missed, checked, misses
    } else {
        printf "Targets (12 and 48 megapixels; loads at 1:1, 1:2 and 2:1, 24-bit saves): all %d met.\n", checked
    }
    print ""
    print "- *stock floor*: the bare loop over the stock libjpeg 9f (its own configure, the system gcc, `-O2`), linked into the same benchmark under renamed symbols; its outputs are checked to equal the module's library's. Targets against it: loads 1:1 <= 0.50, 1:2 <= 0.58, 2:1 <= 0.55, 24-bit saves <= 0.24, memory <= 1.05."
    print "- *bare loop*: the same libjpeg linked into the benchmark, driven with the same settings (256 colours, same `scale_num`; the library's defaults for saving), decoding into a buffer of the picture's size or encoding RGB rows from memory."
    print "- *tool*: the library's own `djpeg -colors 256 -bmp [-scale n/8]` for loads and `cjpeg` for saves, against `tolvan load [--max WxH]` and `tolvan save`, on the same files; both write their output files, and their outputs are checked to be the same picture."
    print "- *memory*: the picture plus the peak of what one call allocated, counted by the benchmark's own allocation functions, which the module's allocations reach too. A load allocates its picture (TOLVAN's block, the bare loop's buffer); a save is given it (the host's BMP block, or the bare loop's RGB rows, three times the 8-bit block's size). Without the picture, a save's own allocations are, TOLVAN / bare loop: 24-bit " working["save-24-bit"] ", 8-bit " working["save-8-bit"] "; the difference is the module's row buffer of 3 x width bytes that each row is converted into. *peak RSS*: the process's maximum resident set."
    print "- loads are named by their scale (1:2 is half size, 2:1 twice); *picture* is the JPEG's size; saves take the JPEG's picture as a 24-bit BMP, or as JpegLoad gives it (8 bits)."
    print ""
    if (turbo_rows != "") {
        print "Whole processes against libjpeg-turbo (Debian's libjpeg-turbo-progs: `djpeg -colors 256 -bmp [-scale n/8]`, `cjpeg`, the same files and arguments, in the same rotation; its outputs are its own, not compared; targets at 12 and 48 megapixels: loads <= 0.90, 24-bit saves <= 0.95):"
        print ""
        print "| job | picture | time, tolvan / libjpeg-turbo | time, stock tool / libjpeg-turbo |"
        print "|---|---|---|---|"
        printf "%s", turbo_rows
        print ""
    }
    print "![Time against megapixels](bench-time.png)"
    for (s = 1; s <= nsizes; ++s) {
        if (("load", s) in plot) print plot["load", s] > (plot_data "-load")
        if (("save", s) in plot) print plot["save", s] > (plot_data "-save")
    }
}
