#pragma once

#include <QString>

namespace PlatformHardware {

// The machine's hardware UUID in the 8-4-4-4-12 upper-case form
// ("4C4C4544-0042-3510-8051-B4C04F4A4E32"), the same for every program and user of the machine
// that can read the same source: the firmware's product UUID when it is readable, else the
// system's machine id. Empty when neither gives a UUID.
QString hardwareUuid();

// hardwareUuid() over the given files, in this order.
QString hardwareUuidFrom(const QString &productUuidPath, const QString &machineIdPath);

// The text of a UUID in the 8-4-4-4-12 upper-case form: 32 hexadecimal digits, with or without
// the four hyphens in their places, surrounding blanks ignored. Empty for anything else.
QString normalizedUuid(const QString &text);

} // namespace PlatformHardware
