// The lock-free queues hand slots between threads with standalone memory fences, which ThreadSanitizer
// does not model: it reports the reuse of a slot as a race. Only frames inside the queue are excused;
// every access of the catcher's own code is still checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:moodycamel::ConcurrentQueue\n";
}
#endif
