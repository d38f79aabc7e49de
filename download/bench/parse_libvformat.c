/* Parse time of libvformat on a whole file, every object visited. */
#include <stdio.h>
#include <time.h>
#include <vf_iface.h>

/* Milliseconds from the chosen clock: CLOCK_MONOTONIC gives wall time, CLOCK_PROCESS_CPUTIME_ID
   gives processor time. */
static double clock_ms(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    double best = 1e300, best_cpu = 1e300;
    int objects = 0;
    /* The minimum of each time is kept separately over five runs, so the two printed bests may
       come from different runs. */
    for (int run = 0; run < 5; ++run) {
        VF_OBJECT_T* first = NULL;
        const double started = clock_ms(CLOCK_MONOTONIC);
        const double cpu_started = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
        /* Reading the file is inside the timed span, together with the walk over its objects. */
        if (!vf_read_file(&first, argv[1])) return 1;
        objects = 0;
        for (VF_OBJECT_T* o = first; o;) {
            ++objects;
            VF_OBJECT_T* next = o;
            /* Counting stops as soon as vf_get_next_object reports no further object. */
            if (!vf_get_next_object(&next)) break;
            o = next;
        }
        const double elapsed = clock_ms(CLOCK_MONOTONIC) - started;
        const double cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu_started;
        if (elapsed < best) best = elapsed;
        if (cpu < best_cpu) best_cpu = cpu;
        /* Objects are freed after both clocks are read, so freeing is not timed. */
        vf_delete_object(first, TRUE);
    }
    /* Processor time (user and system), wall time, objects. */
    printf("%.1f %.1f %d\n", best_cpu, best, objects);
    return 0;
}
