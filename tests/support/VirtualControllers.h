#pragma once
// Two virtual game controllers with 6 axes and 16 buttons ("Test Pad One" and "Test Pad Two", vendor
// 0x046D, products 0xC218 and 0xC219), attached while the object lives: an input system started meanwhile
// lists them after any real ones. Whatever reads them goes first.
#include <SDL.h>

class VirtualControllers
{
public:
    VirtualControllers()
    {
        attached = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
        for (int i = 0; i < 2 && attached; ++i)
        {
            SDL_VirtualJoystickDesc desc{};
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            desc.naxes = 6;
            desc.nbuttons = 16;
            desc.vendor_id = 0x046D;
            desc.product_id = static_cast<Uint16>(0xC218 + i);
            desc.name = i == 0 ? "Test Pad One" : "Test Pad Two";
            indices[i] = SDL_JoystickAttachVirtualEx(&desc);
            pads[i] = indices[i] >= 0 ? SDL_JoystickOpen(indices[i]) : nullptr;
            attached = pads[i] != nullptr;
        }
    }
    ~VirtualControllers()
    {
        for (int i = 1; i >= 0; --i)
        {
            if (pads[i] != nullptr)
            {
                SDL_JoystickClose(pads[i]);
                SDL_JoystickDetachVirtual(indices[i]);
            }
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    VirtualControllers(const VirtualControllers&) = delete;
    VirtualControllers& operator=(const VirtualControllers&) = delete;

    bool attached = false;
    SDL_Joystick* pads[2] = {};
    int indices[2] = {-1, -1};
};
