/* Key-to-frame latency of a window, measured from outside through the X
 * server: for each key it grabs a band of the window around the caret, sends
 * the key with XTest and grabs the band again every half millisecond until
 * its pixels change; the time from the key press to the first changed grab is
 * the key's latency (what a user sees, whatever the program does inside).
 *
 *   key_to_frame WINDOW COUNT [TOP BOTTOM] [GAP_MS]
 *   key_to_frame WINDOW click X Y [TOP BOTTOM]
 *   key_to_frame WINDOW keys KEY [KEY ...] [-- TOP BOTTOM [GAP_MS]]
 *
 * WINDOW is the window id (decimal or 0x hex); COUNT the keys to send, typed
 * from "typed now " over and over; TOP and BOTTOM (window rows, default 80
 * and 800) bound the text area. A first key, not counted, finds the rows that
 * change; after that only a band of rows around the last change is grabbed,
 * moved with the caret after every key. GAP_MS (30) is the pause between a
 * frame and the next key. A blinking caret changes a narrow column in one
 * place only, so a change counts as the key's frame when the changed pixels
 * span at least four columns, or when a narrow column changed in two places
 * rows apart: the caret left one line and showed on another, a key whose only
 * sign is the caret's move (Return into an empty line at the end of the text).
 * A caret blinked off when the key came and then shown alone on another line
 * cannot be told from a blink and is not seen. While the band shows nothing,
 * the whole area is compared every 8 ms too (the caret may have moved out of
 * the band: a new line, a scroll), so a change outside the band is seen up to
 * that much late.
 *
 * Prints one line: keys, median, 95th percentile and worst in ms, how many
 * keys took over 16, 33 and 50 ms (timeouts, no frame within a second, count
 * as 1000 ms), and the first key's latency (found in the whole area, so up
 * to a grab of it late; the first key after an open or a change of blocks). KEY_TO_FRAME_LOG=file also writes a line per key: its
 * number, when it was sent (CLOCK_MONOTONIC, ms, as `perf record -k
 * CLOCK_MONOTONIC` stamps samples) and its latency in ms.
 *
 * With "click" it clicks at X, Y (window coordinates) instead and prints the
 * time to the first change of the text area ("first frame N ms"): how long a
 * view switch leaves the old view on screen.
 *
 * With "keys" it sends each KEY in turn (a keysym name such as Return,
 * BackSpace or v, after any of the prefixes ctrl+, shift+ and alt+, held
 * while it is sent: ctrl+v) and times it the same way, from the press to the
 * first change of the whole text area, waiting GAP_MS (30) after each frame
 * and for a settled area before the next key (the first goes at once). Prints one line, a figure per
 * key in the order sent ("frames 3.1 2.8 ms"), "timeout" for a key that
 * showed nothing within 2 s: what each key of a habit that changes blocks
 * (Return Return, a paste, BackSpace over a block) leaves the user waiting.
 *
 * Built by journey_bench.sh: cc -O2 key_to_frame.c -lX11 -lXext -lXtst */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

enum { band_half = 48, min_span = 4, min_gap = 4, timeout_ms = 1000, whole_every_ms = 8, key_timeout_ms = 2000, max_mods = 3 };

/* A key and the modifiers held while it is sent. */
struct key {
  KeyCode code;
  KeyCode mods[max_mods];
  int mod_count;
};

static Display *display;
static Window window;
static int width, area_top, area_bottom;
static int use_shm;
static XShmSegmentInfo shm;
static XImage *shm_image; /* the size of the whole text area */

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
  struct timespec t = {(time_t)(ms / 1e3), (long)((ms - (time_t)(ms / 1e3) * 1e3) * 1e6)};
  nanosleep(&t, NULL);
}

/* Copies rows [top, top + rows) of the window into out (width * rows words). */
static int grab(int top, int rows, unsigned *out) {
  XImage *image;
  int y;
  if (use_shm) {
    /* An image header over the front of the shared segment, of the band's height. */
    XImage band = *shm_image;
    band.height = rows;
    if (!XShmGetImage(display, window, &band, 0, top, AllPlanes))
      return 0;
    for (y = 0; y < rows; ++y)
      memcpy(out + (size_t)y * width, band.data + (size_t)y * band.bytes_per_line, (size_t)width * 4);
    return 1;
  }
  image = XGetImage(display, window, 0, top, (unsigned)width, (unsigned)rows, AllPlanes, ZPixmap);
  if (!image)
    return 0;
  for (y = 0; y < rows; ++y)
    memcpy(out + (size_t)y * width, image->data + (size_t)y * image->bytes_per_line, (size_t)width * 4);
  XDestroyImage(image);
  return 1;
}

/* Compares two grabs: returns the column span of the pixels that differ (0
 * when equal) and sets first_row..last_row to the largest run of changed rows
 * (gaps of a few rows allowed), which is the caret's line when something else,
 * such as a status line, changed too, and widest_gap to the most unchanged
 * rows between two changed ones. */
static int changed(const unsigned *a, const unsigned *b, int rows, int *first_row, int *last_row, int *widest_gap) {
  int y, x, left = width, right = -1, run_first = -1, run_last = -1;
  *first_row = -1;
  *last_row = -1;
  *widest_gap = 0;
  for (y = 0; y < rows; ++y) {
    const unsigned *ra = a + (size_t)y * width, *rb = b + (size_t)y * width;
    if (memcmp(ra, rb, (size_t)width * 4) == 0)
      continue;
    if (run_last >= 0 && y - run_last - 1 > *widest_gap)
      *widest_gap = y - run_last - 1;
    if (run_first < 0 || y - run_last > 6)
      run_first = y;
    run_last = y;
    if (*first_row < 0 || run_last - run_first > *last_row - *first_row) {
      *first_row = run_first;
      *last_row = run_last;
    }
    for (x = 0; x < width; ++x)
      if (ra[x] != rb[x]) {
        if (x < left)
          left = x;
        break;
      }
    for (x = width - 1; x >= 0; --x)
      if (ra[x] != rb[x]) {
        if (x > right)
          right = x;
        break;
      }
  }
  return right < left ? 0 : right - left + 1;
}

/* Whether b shows a frame after a: a change too wide for the blinking caret,
 * or a narrow one in two places (the caret moved to another line). */
static int shows_frame(const unsigned *a, const unsigned *b, int rows, int *first_row, int *last_row) {
  int gap, span = changed(a, b, rows, first_row, last_row, &gap);
  return span >= min_span || (span > 0 && gap >= min_gap);
}

static void send_key(const struct key *key) {
  int m;
  for (m = 0; m < key->mod_count; ++m)
    XTestFakeKeyEvent(display, key->mods[m], True, CurrentTime);
  XTestFakeKeyEvent(display, key->code, True, CurrentTime);
  XTestFakeKeyEvent(display, key->code, False, CurrentTime);
  for (m = key->mod_count - 1; m >= 0; --m)
    XTestFakeKeyEvent(display, key->mods[m], False, CurrentTime);
  XFlush(display);
}

/* Reads "ctrl+shift+Home" style names; returns 0 for a name the keyboard has no key for. */
static int parse_key(const char *name, struct key *key) {
  static const struct {
    const char *prefix;
    KeySym sym;
  } modifiers[] = {{"ctrl+", XK_Control_L}, {"shift+", XK_Shift_L}, {"alt+", XK_Alt_L}};
  size_t m;
  key->mod_count = 0;
  for (m = 0; m < sizeof modifiers / sizeof modifiers[0];) {
    size_t length = strlen(modifiers[m].prefix);
    if (strncmp(name, modifiers[m].prefix, length) == 0 && name[length] && key->mod_count < max_mods) {
      if (!(key->mods[key->mod_count++] = XKeysymToKeycode(display, modifiers[m].sym)))
        return 0;
      name += length;
      m = 0;
    } else {
      ++m;
    }
  }
  KeySym sym = XStringToKeysym(name);
  key->code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  return key->code != 0;
}

static void send_click(int x, int y) {
  Window child;
  int root_x, root_y;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

/* Grabs rows [top, top + rows) until two grabs in a row are alike (at most
 * 20 tries, 5 ms apart), so that a frame still being painted is not taken
 * for the next key's; the last grab is left in a. */
static int settle_area(int top, int rows, unsigned *a, unsigned *b) {
  for (int tries = 0; tries < 20; ++tries) {
    int first, last, gap;
    if (!grab(top, rows, a) || !grab(top, rows, b))
      return 0;
    if (changed(a, b, rows, &first, &last, &gap) == 0)
      break;
    sleep_ms(5);
  }
  return 1;
}

/* Grabs the whole text area every half millisecond until it shows a frame
 * after before (a caret blinking is not one) and returns the ms from start to that grab, or -1 when limit_ms went by first
 * (-2 when a grab failed). */
static double first_frame(const unsigned *before, unsigned *scratch, double start, double limit_ms) {
  int rows = area_bottom - area_top;
  for (;;) {
    int first, last;
    double t;
    if (!grab(area_top, rows, scratch))
      return -2;
    t = now_ms() - start;
    if (shows_frame(before, scratch, rows, &first, &last))
      return t;
    if (t >= limit_ms)
      return -1;
    sleep_ms(0.5);
  }
}

static int by_value(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char **argv) {
  static const char text[] = "typed now ";
  XWindowAttributes attributes;
  unsigned *before, *after, *whole_before, *whole_after;
  double *latency, gap;
  const char *window_name;
  struct key *keys = NULL;
  int count, i, band_top, band_rows, area_rows, event_base, error_base, major, minor;
  int over16 = 0, over33 = 0, over50 = 0, timeouts = 0, click_x = -1, click_y = -1;
  double first_key = 0;
  const char *log_path = getenv("KEY_TO_FRAME_LOG");
  FILE *log = NULL;

  if (argc < 3) {
    fprintf(stderr, "usage: %s WINDOW COUNT [TOP BOTTOM] [GAP_MS]\n", argv[0]);
    return 2;
  }
  display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "key_to_frame: no display\n");
    return 1;
  }
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    fprintf(stderr, "key_to_frame: the X server has no XTest\n");
    return 1;
  }
  window_name = argv[1];
  window = (Window)strtoul(window_name, NULL, 0);
  if (strcmp(argv[2], "keys") == 0) {
    /* The keys run up to "--"; TOP BOTTOM [GAP_MS] follow it. */
    int end = 3;
    while (end < argc && strcmp(argv[end], "--") != 0)
      ++end;
    count = end - 3;
    keys = malloc(sizeof(struct key) * (size_t)(count > 0 ? count : 1));
    if (!keys)
      return 1;
    for (i = 0; i < count; ++i)
      if (!parse_key(argv[3 + i], &keys[i])) {
        fprintf(stderr, "key_to_frame: no key for %s\n", argv[3 + i]);
        return 2;
      }
    if (end < argc)
      ++end;
    argv += end - 3;
    argc -= end - 3;
  } else if (strcmp(argv[2], "click") == 0) {
    if (argc < 5) {
      fprintf(stderr, "usage: %s WINDOW click X Y [TOP BOTTOM]\n", argv[0]);
      return 2;
    }
    click_x = atoi(argv[3]);
    click_y = atoi(argv[4]);
    argv += 2;
    argc -= 2;
    count = 1;
  } else {
    count = atoi(argv[2]);
  }
  area_top = argc > 4 ? atoi(argv[3]) : 80;
  area_bottom = argc > 4 ? atoi(argv[4]) : 800;
  gap = argc > 5 ? atof(argv[5]) : 30.0;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    fprintf(stderr, "key_to_frame: no window %s\n", window_name);
    return 1;
  }
  width = attributes.width;
  if (area_bottom > attributes.height)
    area_bottom = attributes.height;
  area_rows = area_bottom - area_top;
  if (count <= 0 || area_rows <= 0 || attributes.depth < 24) {
    fprintf(stderr, "key_to_frame: nothing to measure\n");
    return 2;
  }

  use_shm = !getenv("KEY_TO_FRAME_NO_SHM") && XShmQueryExtension(display);
  if (use_shm) {
    shm_image = XShmCreateImage(display, attributes.visual, (unsigned)attributes.depth, ZPixmap, NULL, &shm,
                                (unsigned)width, (unsigned)area_rows);
    shm.shmid = shmget(IPC_PRIVATE, (size_t)shm_image->bytes_per_line * area_rows, IPC_CREAT | 0600);
    shm.shmaddr = shm_image->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    if (shm.shmid < 0 || shm.shmaddr == (void *)-1 || !XShmAttach(display, &shm)) {
      use_shm = 0;
    } else {
      XSync(display, False);
      shmctl(shm.shmid, IPC_RMID, NULL);
    }
  }

  before = malloc((size_t)width * area_rows * 4);
  after = malloc((size_t)width * area_rows * 4);
  whole_before = malloc((size_t)width * area_rows * 4);
  whole_after = malloc((size_t)width * area_rows * 4);
  latency = malloc(sizeof(double) * (size_t)count);
  if (!before || !after || !whole_before || !whole_after || !latency)
    return 1;
  if (log_path)
    log = fopen(log_path, "w");

  if (click_x >= 0) {
    /* Up to 10 s for the first frame of whatever the click shows. */
    double start, t;
    if (!grab(area_top, area_rows, whole_before))
      return 1;
    start = now_ms();
    send_click(click_x, click_y);
    t = first_frame(whole_before, whole_after, start, 10 * timeout_ms);
    if (t == -2)
      return 1;
    printf("first frame %.0f ms\n", t < 0 ? 10 * timeout_ms : t);
    XCloseDisplay(display);
    return 0;
  }

  if (keys) {
    printf("frames");
    for (i = 0; i < count; ++i) {
      double start, t;
      if (i > 0)
        sleep_ms(gap);
      if (!settle_area(area_top, area_rows, whole_before, whole_after))
        return 1;
      start = now_ms();
      send_key(&keys[i]);
      t = first_frame(whole_before, whole_after, start, key_timeout_ms);
      if (t == -2)
        return 1;
      if (log)
        fprintf(log, "%d %.3f %.2f\n", i, start, t < 0 ? key_timeout_ms : t);
      if (t < 0)
        printf(" timeout");
      else
        printf(" %.1f", t);
    }
    printf(" ms\n");
    XCloseDisplay(display);
    return 0;
  }

  /* The first key finds the caret's rows in the whole text area. */
  band_top = area_top;
  band_rows = area_rows;
  for (i = -1; i < count; ++i) {
    char c = text[(i + 1) % (sizeof text - 1)];
    KeySym sym = c == ' ' ? XK_space : XStringToKeysym((char[]){c, 0});
    struct key key = {.code = XKeysymToKeycode(display, sym)};
    double start, took = timeout_ms, next_whole = whole_every_ms;
    int first = -1, last = -1;

    sleep_ms(gap);
    if (!settle_area(band_top, band_rows, before, after))
      return 1;
    if (!grab(area_top, area_rows, whole_before))
      return 1;
    start = now_ms();
    send_key(&key);
    for (;;) {
      double t;
      if (!grab(band_top, band_rows, after))
        return 1;
      t = now_ms() - start;
      if (shows_frame(before, after, band_rows, &first, &last)) {
        took = t;
        break;
      }
      if (t >= next_whole) {
        /* Nothing in the band yet: the caret may have left it (a new line,
         * a scroll), so the whole area is looked at now and then. */
        if (!grab(area_top, area_rows, whole_after))
          return 1;
        if (shows_frame(whole_before, whole_after, area_rows, &first, &last)) {
          took = now_ms() - start;
          band_top = area_top;
          break;
        }
        next_whole = t + whole_every_ms;
      }
      if (t >= timeout_ms)
        break;
      sleep_ms(0.5);
    }
    if (log)
      fprintf(log, "%d %.3f %.2f\n", i, start, took);
    if (took >= timeout_ms) {
      /* The caret left the band (or nothing showed): look at the whole area again. */
      band_top = area_top;
      band_rows = area_rows;
    } else if (first >= 0) {
      /* Centre the band on the rows that changed. */
      int centre = band_top + (first + last) / 2;
      band_top = centre - band_half;
      if (band_top < area_top)
        band_top = area_top;
      band_rows = 2 * band_half;
      if (band_top + band_rows > area_bottom)
        band_top = area_bottom - band_rows;
      if (band_top < area_top) {
        band_top = area_top;
        band_rows = area_rows;
      }
    }
    if (i < 0) {
      first_key = took;
      continue;
    }
    latency[i] = took;
    over16 += took > 16;
    over33 += took > 33;
    over50 += took > 50;
    timeouts += took >= timeout_ms;
  }
  if (log)
    fclose(log);

  qsort(latency, (size_t)count, sizeof(double), by_value);
  printf("keys %d median %.1f p95 %.1f worst %.1f over16 %d over33 %d over50 %d timeouts %d first %.1f\n", count,
         latency[count / 2], latency[(count * 95 + 99) / 100 - 1], latency[count - 1], over16, over33, over50,
         timeouts, first_key);
  if (use_shm) {
    XShmDetach(display, &shm);
    shmdt(shm.shmaddr);
  }
  XCloseDisplay(display);
  return 0;
}
