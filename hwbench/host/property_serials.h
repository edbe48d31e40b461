// Change serials of the simulated phone's properties, kept beside the property
// file in <root>/.sim/property_serials ("name=serial" lines); a property of the
// initial file that never changed has serial 0.
#pragma once

#include <string_view>

namespace host {

// Called by property_set once `name` holds its new value.
void CountPropertyChange(std::string_view name);

}  // namespace host
