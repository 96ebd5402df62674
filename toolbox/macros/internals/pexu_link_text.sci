// The link of a block as its label shows it: the port in decimal, as the
// blocks' console lines give it ("PEXU-IO-Init: Port 888, CS1, ..."), and
// the chip select.
function text = pexu_link_text(port, cs)
    text = msprintf("Port %d, CS%d", port, cs);
endfunction
