/*
 * padlark_engine.h - the remote engine's public interface.
 *
 * The engine turns a remote's touch surface and buttons into keyboard, mouse, scroll and media
 * input. It is a flat module: seven functions and five callback slots that pass only integers,
 * doubles and NUL-terminated byte strings. All state lives in fixed tables inside the engine.
 *
 * Threads: every function must be called on the main thread, and every callback is called on
 * the main thread. Callbacks may fire while engine code runs, so a handler should only queue its
 * work.
 *
 * Errors are never raised: problems are one-line messages on standard error and the operation
 * does nothing. Only padlark_engine_start reports failure, by returning 1.
 *
 * Usage:
 *
 *     padlark_on_status = my_status_handler;       // optional, before or after start
 *     if (padlark_engine_start("/home/me/.config/padlark/config") != 0) { ... }
 *     ...
 *     padlark_engine_reload();                      // after rewriting the file
 *     padlark_engine_set_enabled(0);                // give the buttons back to the system
 */
#ifndef PADLARK_ENGINE_H
#define PADLARK_ENGINE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the engine once with the configuration file at `path`. Returns 0 on success and when
 * already started (then does nothing); 1 on failure, with the reason on standard error
 * ("no remotes configured", ...). A failed start may be tried again. */
int padlark_engine_start(const char* path);

/* Re-reads the configuration file into the engine's tables. Attached devices, button matching
 * and timers are left alone. Does nothing before a successful start. */
void padlark_engine_reload(void);

/* Writes the product id of each attached touch surface, in slot order, into out[0..max) and
 * returns how many were written (0 when max <= 0). */
int padlark_engine_connected(int* out, int max);

/* Any non-zero value turns on the "[pid] ..." debug lines on standard output. */
void padlark_engine_set_debug(int on);

/* Enables (non-zero) or disables the engine. Disabling ends held buttons, pending taps and
 * momentum and gives the remotes' buttons back to the system; frames are dropped while disabled.
 * Returns the platform status of re-opening or closing the buttons, or the unchanged state when
 * nothing changed. */
int padlark_engine_set_enabled(int on);

/* Runs an action string ("key:cmd+c", "mouse:left", ...) at the current pointer position. */
void padlark_engine_run_action(const char* action);

/* Sends the two voice-interface reports to every connected remote with product id `pid`; returns
 * the number of remotes that accepted both. */
int padlark_engine_unlock_voice(int pid);

/* Callback slots: set them to a handler, or to NULL to stop being called. */

/* A remote's touch surface was attached (connected 1) or released (0). */
extern void (*padlark_on_status)(int pid, int connected);
/* Every contact frame of an attached surface while enabled, before filtering. */
extern void (*padlark_on_touch)(int pid, int fingers, double x, double y, double size);
/* A lifted touch qualified as a tap in zone 0 center, 1 up, 2 down, 3 left, 4 right. */
extern void (*padlark_on_tap)(int pid, int zone);
/* Button 0 click, 1 menu, 2 playpause, 3 volup, 4 voldown, 5 siri, 6 press-click; down 1 or 0. */
extern void (*padlark_on_button)(int pid, int button, int down);
/* The button bound to "voice:dictate" went down (1) or up (0). */
extern void (*padlark_on_voice)(int pid, int down);

#ifdef __cplusplus
}
#endif

#endif /* PADLARK_ENGINE_H */
