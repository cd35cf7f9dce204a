#pragma once

#include "core/assets.hpp"

namespace neugeut::host::gtk {

// The screens' built files, bundled into the binary at build time.
class BundledScreens final : public AssetSource {
  public:
    std::optional<std::span<const std::byte>> find(std::string_view path) const override;
};

} // namespace neugeut::host::gtk
