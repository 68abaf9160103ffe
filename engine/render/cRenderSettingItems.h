#pragma once
// cRenderSettingItems: the render system's items among the application's
// settings (config.ini): graphics, display and CPU items with their value
// tables and enable conditions, each bound to the render system's own
// getter and setter. Registered once, at construction, through the host; a
// host that keeps no settings items ignores them.
//
// sRender::registerSettings forwards to it.
class sRender;

class cRenderSettingItems {
public:
    static void registerItems(sRender& render);
};
