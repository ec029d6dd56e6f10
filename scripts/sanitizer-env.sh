# Sourced by the scripts that run sanitized programs: sets the sanitizers'
# options for them and for every process they start.
#
# sanitizer_env PROGRAM [ARGS...] runs the sanitized PROGRAM once to learn
# whether leak detection works here: LeakSanitizer stops the process with
# ptrace, which some containers forbid. There it is turned off, with a note,
# rather than failing every test; the memory and undefined-behaviour checks
# stay on.

export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

sanitizer_env() {
    if "$@" 2>&1 >/dev/null | grep -q 'LeakSanitizer has encountered a fatal error'; then
        echo "Note: leak detection does not work here (ptrace refused); running without it."
        ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}"
        export ASAN_OPTIONS
    fi
}
