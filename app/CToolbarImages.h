#pragma once

#include <QIcon>

// The 16 x 16 pictures of the toolbar buttons, by command identifier, drawn by
// the program (and 32 x 32 for high-resolution screens). Commands without a
// picture of their own give a null icon.
class CToolbarImages {
public:
    static QIcon icon(int commandId);
};
