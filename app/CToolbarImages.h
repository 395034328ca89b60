#pragma once

#include <QIcon>

// The 16 x 16 pictures of the toolbar buttons, by command identifier (and
// 32 x 32 for high-resolution screens): the desktop theme's icon where one
// fits, otherwise the program's SVG file in resources/icons/toolbar/. Commands without a
// picture of their own give a null icon.
class CToolbarImages {
public:
    static QIcon icon(int commandId);
};
