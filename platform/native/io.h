#pragma once
// Stands in for the C run-time header of the same name in the native sanitizer build.
