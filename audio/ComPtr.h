#pragma once

// One reference to a COM object, released when the holder goes.

#include <utility>

template <typename TInterface>
class TComPtr {
public:
    TComPtr() = default;
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    TComPtr(TComPtr&& Other) noexcept : FObject(std::exchange(Other.FObject, nullptr)) {}
    TComPtr& operator=(TComPtr&& Other) noexcept
    {
        if (this != &Other) {
            Reset();
            FObject = std::exchange(Other.FObject, nullptr);
        }
        return *this;
    }
    ~TComPtr() { Reset(); }

    TInterface* Get() const noexcept { return FObject; }
    TInterface* operator->() const noexcept { return FObject; }
    explicit operator bool() const noexcept { return FObject != nullptr; }

    // For a function that hands out a reference: the old one is released.
    TInterface** Out() noexcept
    {
        Reset();
        return &FObject;
    }
    void** OutVoid() noexcept { return reinterpret_cast<void**>(Out()); }

    void Reset() noexcept
    {
        if (FObject != nullptr)
            std::exchange(FObject, nullptr)->Release();
    }

private:
    TInterface* FObject = nullptr;
};
