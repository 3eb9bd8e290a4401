#pragma once
// Stand-in for the engine window until it lands: the fields the devices read.
class kxWindow
{
public:
    virtual ~kxWindow() = default;

    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    int right = 0;
    int bottom = 0;
    bool fullScreen = false;
    // The system window (an SDL window).
    void* hwnd = nullptr;
};
