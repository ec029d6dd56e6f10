#pragma once

// Windows hands pointers and handles through integers: a message's WPARAM
// and LPARAM, a window's GetWindowLongPtr slots, a file kept as a
// TNativeFile. This turns such a value back into what it carries, in this
// one place.

#include <cstdint>
#include <type_traits>

template <class TPointer, class TInteger>
TPointer PointerFromInteger(TInteger Value) noexcept
{
    static_assert(std::is_pointer_v<TPointer> && std::is_integral_v<TInteger>
                      && sizeof(TInteger) == sizeof(std::uintptr_t),
                  "a pointer comes back from an integer of a pointer's width");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the Win32 API's own way to pass pointers
    return reinterpret_cast<TPointer>(Value);
}
