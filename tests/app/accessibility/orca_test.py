"""What Orca speaks of the window, as a keyboard user meets it. The program starts on the
demonstration records with the focus in the product grid on its first product (Микроволновая
печь, warehouse 3). Usage: orca_test.py BIN_DIR, on the desktop of with-accessibility-bus.sh."""
from orca_session import Case, run_groups

# Flat review (KP_Subtract) goes through the window line by line (KP_Page_Up) and item by item
# (KP_Right); KP_Divide clicks the item reviewed.
FLAT_REVIEW = [
    Case("a move in the product grid speaks the next product", keys=["Down"], says=["Мультиварка."]),
    Case("flat review reads the window's lines", keys=["KP_Subtract", "KP_Page_Up", "KP_Page_Up"],
         says=["Войти в режим общего осмотра.", "9990 рублей", "Посудомоечная машина 1"]),
]

# The edit boxes of the current stock record (Гефест 700-02, 3, 9 990,00 ₽), reached by a click
# of flat review on the quantity: each is heard with its name and its whole text, and the
# program answers when the caret moves by word at the end of a text.
EDIT_BOXES = [
    Case("flat review's click on the quantity focuses it", keys=["KP_Subtract", "KP_Right", "KP_Right",
                                                               "KP_Right", "KP_Divide"],
         says=["Количество только для чтения текст."]),
    Case("Tab into the price speaks its name and its edit form",
         keys=["Tab"], says=["Цена только для чтения текст.", "9990,00 выделен."]),
    Case("Shift+Tab back into the model speaks it whole", keys=["shift+Tab", "shift+Tab"],
         says=["Модель только для чтения текст.", "Гефест 700-02 выделен."]),
    Case("Ctrl+Left at the end of the model speaks its last word", keys=["End", "ctrl+Left"], says=["02"]),
    Case("Ctrl+Right back to the end", keys=["ctrl+Right"], says=["02"]),
]

# Prices are heard as amounts ("9 990,00 ₽" on the screen would be read as 9 and 990, without
# the currency): in flat review, in the stock grid reached by flat review's click, and in a move.
PRICES = [
    Case("flat review reads the stock record's price as an amount", keys=["KP_Subtract"] + ["KP_Page_Up"] * 11,
         says=["Микроволновая печь Гефест 700-02 3 9990 рублей"], never=["₽"]),
    Case("a click on the price speaks its column and amount", keys=["KP_Right"] * 5 + ["KP_Divide"],
         says=["Цена заголовок столбца 9990 рублей."]),
    Case("Down in the stock grid speaks the next price with its kopecks", keys=["Down"],
         says=["7490 рублей 10 копеек."], never=["₽"]),
]

run_groups([FLAT_REVIEW, EDIT_BOXES, PRICES])
