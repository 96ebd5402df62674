// The link settings among options (pexu_options) as libpexucall takes
// them: the mask of the settings given, then port, cs, speedfactor,
// pausefactor and instance (0 where not given).
function link = pexu_link_vector(options)
    settings = ["port", "cs", "speedfactor", "pausefactor", "instance"];
    link = zeros(1, 6);
    for k = 1:size(settings, "*")
        if isfield(options, settings(k)) then
            link(1) = link(1) + 2^(k - 1);
            link(k + 1) = options(settings(k));
        end
    end
endfunction
