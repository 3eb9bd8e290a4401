#pragma once
// Small operations on standard vectors shared across the engine and the game.
#include <algorithm>
#include <type_traits>
#include <vector>

// Removes the first element equal to `value`, moving the later ones down one place; false when none is.
template <typename T>
bool EraseFirstValue(std::vector<T>& values, const std::type_identity_t<T>& value)
{
    const auto it = std::find(values.begin(), values.end(), value);
    if (it == values.end())
    {
        return false;
    }
    values.erase(it);
    return true;
}
