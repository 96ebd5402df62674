// Dialog labels of the link fields that head both pexu blocks' dialogs, in
// ipar order. Each begins with the name pexu_link_problem() reports.
function labels = pexu_link_labels()
    labels = ["Port (base address: 888, 0x378 or an expression such as PORT)"; ..
              "Chip select (1, 2 or 3)"; ..
              "Speed factor (status reads per bus cycle)"; ..
              "Pause factor (status reads after each frame)"; ..
              "Instance number (settings file keys)"];
endfunction
