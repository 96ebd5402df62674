// "device 1 endpoint 4: 120 readings, 10.0 per second, 0 failed", from
// libpexucall's counts of a watch: readings, failed readings, and the rate
// reached in readings per 1000 s.
function text = pexu_watch_progress(what, counts)
    text = msprintf("%s: %d readings, %.1f per second, %d failed", what, counts(1), counts(3) / 1000, counts(2));
endfunction
