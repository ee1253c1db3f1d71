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
set xrange [5:20000]
set title 'getAppPath and getTargetSpecifiers'
plot data.'/cost-n.dat' using 1:2 with linespoints lw 3 pt 7 lc rgb '#1f4e9c' title 'getAppPath', \
     '' using 1:3 with linespoints dt 2 pt 4 lc rgb '#1f4e9c' title 'which', \
     '' using 1:4 with linespoints dt 2 pt 6 lc rgb '#6fa0e6' title 'GIO lookup', \
     '' using 1:5 with linespoints lw 3 pt 5 lc rgb '#b3401a' title 'getTargetSpecifiers', \
     '' using 1:6 with linespoints dt 2 pt 4 lc rgb '#e6956f' title 'GIO listing', \
     '' using 1:7 with linespoints dt 3 pt 6 lc rgb '#e6956f' title 'j4-dmenu-desktop'
set xlabel 'extra processes (M)'
set xrange [5:6000]
set title 'isAppRunning'
plot data.'/cost-m.dat' using 1:2 with linespoints lw 3 pt 7 lc rgb '#2a7a2a' title 'isAppRunning', \
     '' using 1:3 with linespoints dt 2 pt 4 lc rgb '#555555' title 'pgrep -x', \
     '' using 1:4 with linespoints dt 2 pt 6 lc rgb '#999999' title 'pidof'
unset multiplot
