// Reads the X server's stack of top-level windows, for tests on a real X
// display (link libxcb beside it).
#pragma once

#include <QCursor>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vktest {

// True when `upper` is mapped and lies above `lower` among the X server's
// top-level windows, asked on a connection of its own.
inline bool StackedAbove(QWidget *upper, QWidget *lower)
{
    // The toolkit asks the pointer on its own connection and waits for the
    // answer: every request it made before (a raise) has been carried out.
    QCursor::pos();
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    bool above = false;
    if (c && !xcb_connection_has_error(c)) {
        const xcb_window_t up = xcb_window_t(upper->winId());
        const xcb_window_t low = xcb_window_t(lower->winId());
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, up), nullptr);
        if (tree && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            // Children come bottom first.
            const xcb_window_t *children = xcb_query_tree_children(tree);
            const int count = xcb_query_tree_children_length(tree);
            int upAt = -1;
            int lowAt = -1;
            for (int i = 0; i < count; ++i) {
                if (children[i] == up)
                    upAt = i;
                if (children[i] == low)
                    lowAt = i;
            }
            above = upAt >= 0 && lowAt >= 0 && upAt > lowAt;
        }
        free(attributes);
        free(tree);
    }
    if (c)
        xcb_disconnect(c);
    return above;
}

} // namespace vktest
