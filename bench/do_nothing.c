/* The cheapest program there is: it starts and ends. Three of them, started by floor_run, are the
   floor that a whole report run (the report and its three interpreter runs) is measured against. */
int main(void) {
  return 0;
}
