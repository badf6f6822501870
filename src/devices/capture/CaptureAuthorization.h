#pragma once
// Whether this process may open video capture devices. The values are those
// the interface stores and shows (0 to 3). On Linux nobody is asked: the
// device nodes either open (authorised) or refuse with EACCES or EPERM
// (denied); "not determined" and "restricted" come only from test backends.

namespace tv::devices {

enum class CaptureAuthorization { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

}  // namespace tv::devices
