// What ThreadSanitizer cannot judge here:
// - the lock-free queues hand slots between threads with standalone memory fences, which it does not model,
//   so it takes the reuse of a slot for a race; only frames inside the queue are excused, every access of
//   the catcher's own code is still checked;
// - the test HTTP server's library comes uninstrumented from the system, so it sees that library's memory
//   accesses (through the intercepted memcpy) but not its synchronisation.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:moodycamel::ConcurrentQueue\n"
           "called_from_lib:libcpp-httplib.so\n";
}
#endif
