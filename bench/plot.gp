# The benchmark's plot: each command's cost in floors against the number of
# desktop entries and against the number of extra processes.
#   gnuplot -e "data='DIR'" bench/plot.gp    reads DIR/cost-*.dat, writes DIR/cost.png
set terminal pngcairo size 1200,500 font ",10"
set output data.'/cost.png'
set multiplot layout 1,2
set logscale xy
set grid
set key top left
set ylabel 'cost of one run (floors)'
set xlabel 'desktop entries (N)'
set title 'Lookup and listing'
plot data.'/cost-n.dat' using 1:2 with linespoints lw 2 title 'getAppPath', \
     '' using 1:3 with linespoints title 'which', \
     '' using 1:4 with linespoints title 'GIO lookup', \
     '' using 1:5 with linespoints lw 2 title 'getTargetSpecifiers', \
     '' using 1:6 with linespoints title 'GIO listing'
set xlabel 'extra processes (M)'
set title 'isAppRunning'
plot data.'/cost-m.dat' using 1:2 with linespoints lw 2 title 'isAppRunning', \
     '' using 1:3 with linespoints title 'pgrep -x', \
     '' using 1:4 with linespoints title 'pidof'
unset multiplot
