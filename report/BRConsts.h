#pragma once
// The report engine's resource strings.
