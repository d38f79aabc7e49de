/* Parse time of libvformat on a whole file, every object visited. */
#include <stdio.h>
#include <time.h>
#include <vf_iface.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    double best = 1e300;
    int objects = 0;
    for (int run = 0; run < 5; ++run) {
        VF_OBJECT_T* first = NULL;
        const double started = now_ms();
        if (!vf_read_file(&first, argv[1])) return 1;
        objects = 0;
        for (VF_OBJECT_T* o = first; o;) {
            ++objects;
            VF_OBJECT_T* next = o;
            if (!vf_get_next_object(&next)) break;
            o = next;
        }
        const double elapsed = now_ms() - started;
        if (elapsed < best) best = elapsed;
        vf_delete_object(first, TRUE);
    }
    printf("%.1f %d\n", best, objects);
    return 0;
}
