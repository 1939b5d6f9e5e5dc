// With the sanitizers built in (REELWICK_SANITIZE), every program of the studio and every program a
// test starts stops at the first report and exits with an error, whatever the environment says.
// Leaks are not counted: Qt and the studio leave some objects to the end of the process on purpose.
extern "C" {
const char* __asan_default_options()
{
    return "halt_on_error=1:abort_on_error=1:detect_leaks=0";
}
const char* __ubsan_default_options()
{
    return "halt_on_error=1:abort_on_error=1:print_stacktrace=1";
}
}
