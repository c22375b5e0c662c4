# Plots the benchmark's curves: gnuplot -e "csv='CURVES.csv'; png='OUT.png'" plot.gp
set terminal pngcairo size 1200,480 font "DejaVu Sans,10"
set output png
set datafile separator ","
set key top left
set logscale x 10
set logscale y 10
set grid
set autoscale xfixmin
set autoscale xfixmax
set ylabel "microseconds per statement (median)"
set multiplot layout 1,2 title "Sabrel against the client library called directly, same connection"
set title "against statement size (DO '...')"
set xlabel "statement size, bytes"
plot csv using (strcol(1) eq "size" ? $2 : 1/0):3 with linespoints lw 2 pt 7 title "through Sabrel", \
     csv using (strcol(1) eq "size" ? $2 : 1/0):4 with linespoints lw 2 pt 6 dt 2 title "client library directly"
set title "against rows returned and dropped (SELECT)"
set xlabel "rows"
plot csv using (strcol(1) eq "rows" ? $2 : 1/0):3 with linespoints lw 2 pt 7 title "through Sabrel", \
     csv using (strcol(1) eq "rows" ? $2 : 1/0):4 with linespoints lw 2 pt 6 dt 2 title "client library directly"
unset multiplot
