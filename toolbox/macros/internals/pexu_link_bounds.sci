// The values the link fields that head both pexu blocks' dialogs accept,
// one row [lowest highest] per field in ipar order: port, chip select,
// speed factor, pause factor (libpexu's ranges, pexu_setting_ranges, which
// its blocks apply to the settings file too) and instance number (any
// 32-bit integer).
function bounds = pexu_link_bounds()
    ranges = pexu_setting_ranges();
    largest = 2^31 - 1;
    bounds = [ranges.port; ranges.cs; ranges.speedfactor; ranges.pausefactor; -largest - 1, largest];
endfunction
