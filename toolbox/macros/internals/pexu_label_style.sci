// Style keys that show `label` (HTML, <br> between lines) under a block's
// icon in Xcos, where a person reading the diagram looks for its settings.
function style = pexu_label_style(label)
    style = "noLabel=0;verticalLabelPosition=bottom;verticalAlign=top;displayedLabel=" + label;
endfunction
